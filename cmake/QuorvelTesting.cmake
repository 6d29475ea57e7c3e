# quorvel_add_test(<name> SOURCES <files...> LIBRARIES <targets...> [LABEL <label>]
#                  [DEVICE_TESTS <gtest filter>])
#
# One GoogleTest executable per module. Every test runs with the shared test
# main (isolated HOME/XDG folders, offscreen Qt) and is labelled with its module.
#
# DEVICE_TESTS names the tests that play or record in real time on the test
# sound server; they run alone, so that a busy machine (speech tests use every
# core) cannot starve their audio threads and cost them samples. Their label is
# "<module>_device" (one label: gtest_discover_tests flattens a list of them), which
# `ctest -L <module>` still selects and `ctest -LE device` leaves out, as the
# sanitizer build's test run does: its slower threads make no real-time test.
function(quorvel_add_test name)
    cmake_parse_arguments(ARG "" "LABEL;DEVICE_TESTS" "SOURCES;LIBRARIES" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE quorvel_test_support ${ARG_LIBRARIES})
    if(NOT ARG_LABEL)
        set(ARG_LABEL ${name})
    endif()
    if(ARG_DEVICE_TESTS)
        gtest_discover_tests(${name}
            TEST_FILTER "-${ARG_DEVICE_TESTS}"
            PROPERTIES LABELS ${ARG_LABEL}
            DISCOVERY_TIMEOUT 60
            DISCOVERY_MODE PRE_TEST)
        gtest_discover_tests(${name}
            TEST_FILTER "${ARG_DEVICE_TESTS}"
            TEST_LIST ${name}_DEVICE_TESTS
            PROPERTIES LABELS ${ARG_LABEL}_device RUN_SERIAL TRUE
            DISCOVERY_TIMEOUT 60
            DISCOVERY_MODE PRE_TEST)
    else()
        gtest_discover_tests(${name}
            PROPERTIES LABELS ${ARG_LABEL}
            DISCOVERY_TIMEOUT 60
            DISCOVERY_MODE PRE_TEST)
    endif()
endfunction()
