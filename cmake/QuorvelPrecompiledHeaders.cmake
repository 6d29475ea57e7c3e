# Precompiled headers: the Qt, QCoro, GoogleTest and standard headers that
# nearly every source reads are compiled once per group of targets with the
# same compile flags, and every unity batch starts from them instead of
# parsing them again (about a fifth of a batch's time).
#
# Two groups: the project's code (libraries, the app, tools, benchmarks) and
# the test executables, whose own code is built at -O0 (quorvel_add_test).
# Each group's headers are compiled by a small target of their own, which the
# others reuse. A target whose flags differ from its group's would silently
# parse the headers again; -Winvalid-pch says so.

# ccache reuses a unit built on a precompiled header only when it may take
# the header's macros and __TIME__ as they are (the project uses neither).
if(CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache$")
    set(CMAKE_CXX_COMPILER_LAUNCHER env CCACHE_SLOPPINESS=pch_defines,time_macros ${CMAKE_CXX_COMPILER_LAUNCHER})
endif()

set(QUORVEL_COMMON_HEADERS
    <algorithm> <chrono> <cmath> <functional> <memory> <optional> <vector>
    <QDateTime> <QDir> <QFile> <QFileInfo> <QHash> <QJsonArray> <QJsonDocument> <QJsonObject>
    <QList> <QObject> <QPointer> <QSet> <QString> <QStringList> <QUrl> <QVariant>
    <qcorotask.h>)

function(quorvel_add_header_host name)
    cmake_parse_arguments(ARG "" "" "HEADERS;LIBRARIES;OPTIONS" ${ARGN})
    set(source ${CMAKE_BINARY_DIR}/${name}.cpp)
    file(CONFIGURE OUTPUT ${source} CONTENT "// The precompiled headers' own unit.\n")
    add_library(${name} OBJECT ${source})
    set_target_properties(${name} PROPERTIES AUTOMOC OFF UNITY_BUILD OFF)
    target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES})
    target_compile_options(${name} PRIVATE ${ARG_OPTIONS})
    target_precompile_headers(${name} PRIVATE ${ARG_HEADERS})
endfunction()

# Every target defined under `directory` (and its subdirectories).
function(quorvel_targets_in directory result)
    get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
    get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
    foreach(subdirectory IN LISTS subdirectories)
        quorvel_targets_in(${subdirectory} more)
        list(APPEND targets ${more})
    endforeach()
    set(${result} ${targets} PARENT_SCOPE)
endfunction()

# Generated sources (the meta-object collector's, the views' resources and
# type registrations) are small and read few headers: loading the header
# image would cost each of them a second for nothing.
function(quorvel_skip_headers_for_generated_sources target)
    get_target_property(sources ${target} SOURCES)
    get_target_property(binaryDir ${target} BINARY_DIR)
    set(generated ${binaryDir}/${target}_autogen/mocs_compilation.cpp)
    foreach(source IN LISTS sources)
        get_source_file_property(isGenerated ${source} TARGET_DIRECTORY ${target} GENERATED)
        if(isGenerated)
            list(APPEND generated ${source})
        endif()
    endforeach()
    set_source_files_properties(${generated} TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()

# Call once, after every target is defined.
function(quorvel_precompile_headers)
    quorvel_add_header_host(quorvel_code_headers
        HEADERS ${QUORVEL_COMMON_HEADERS}
        LIBRARIES Qt6::Core QCoro6::Core)
    if(QUORVEL_BUILD_TESTS)
        find_package(GTest REQUIRED)
        quorvel_add_header_host(quorvel_test_headers
            HEADERS ${QUORVEL_COMMON_HEADERS} <gtest/gtest.h>
            LIBRARIES Qt6::Core QCoro6::Core GTest::gtest
            OPTIONS -O0)
    endif()

    quorvel_targets_in(${CMAKE_SOURCE_DIR} targets)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(NOT type MATCHES "^(STATIC_LIBRARY|EXECUTABLE|OBJECT_LIBRARY)$"
           OR target MATCHES "_headers$")
            continue()
        endif()
        get_target_property(isTest ${target} QUORVEL_TEST)
        if(isTest)
            target_precompile_headers(${target} REUSE_FROM quorvel_test_headers)
        else()
            target_precompile_headers(${target} REUSE_FROM quorvel_code_headers)
        endif()
        target_compile_options(${target} PRIVATE -Winvalid-pch)
        quorvel_skip_headers_for_generated_sources(${target})
    endforeach()
endfunction()
