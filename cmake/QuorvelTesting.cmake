# quorvel_add_test(<name> SOURCES <files...> LIBRARIES <targets...> [LABEL <label>])
#
# One GoogleTest executable per module. Every test runs with the shared test
# main (isolated HOME/XDG folders, offscreen Qt) and is labelled with its module.
function(quorvel_add_test name)
    cmake_parse_arguments(ARG "" "LABEL" "SOURCES;LIBRARIES" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE quorvel_test_support ${ARG_LIBRARIES})
    if(NOT ARG_LABEL)
        set(ARG_LABEL ${name})
    endif()
    gtest_discover_tests(${name}
        PROPERTIES LABELS ${ARG_LABEL}
        DISCOVERY_TIMEOUT 60
        DISCOVERY_MODE PRE_TEST)
endfunction()
