# Every header of the store's internals must refuse to build outside the
# store's own target: compiles each one as a user elsewhere would include it
# and expects the refusal of internal/StoreInternals.h.
#
#   cmake -DCOMPILER=<c++> -DSOURCE_DIR=<repository> -P CheckInternalHeaders.cmake
file(GLOB headers RELATIVE "${SOURCE_DIR}/src" "${SOURCE_DIR}/src/platform/store/internal/*.h")
list(REMOVE_ITEM headers "platform/store/internal/StoreInternals.h")
if(NOT headers)
    message(FATAL_ERROR "no internal headers found under ${SOURCE_DIR}/src/platform/store/internal")
endif()
set(open "")
foreach(header IN LISTS headers)
    file(WRITE "${CMAKE_CURRENT_BINARY_DIR}/internal_header_user.cpp" "#include \"${header}\"\n")
    execute_process(
        COMMAND "${COMPILER}" -std=c++20 -fsyntax-only "-I${SOURCE_DIR}/src"
                "${CMAKE_CURRENT_BINARY_DIR}/internal_header_user.cpp"
        OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE result)
    if(result EQUAL 0 OR NOT output MATCHES "internal to the document store")
        list(APPEND open "${header}")
    endif()
endforeach()
if(open)
    message(FATAL_ERROR "usable outside the store: ${open}")
endif()
list(LENGTH headers count)
message(STATUS "${count} internal headers refuse users outside the store")
