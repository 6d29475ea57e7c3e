# quorvel_add_test(<name> SOURCES <files...> LIBRARIES <targets...> [LABEL <label>]
#                  [SHARDS <count>] [DEVICE_TESTS <gtest filter>] [MOUNT_TESTS <gtest filter>]
#                  [ACCURACY_TESTS <gtest filter>])
#
# One GoogleTest executable per module. Every test runs with the shared test
# main (isolated HOME/XDG folders, offscreen Qt) and is labelled with its module.
#
# CTest runs the executable in SHARDS parts (GoogleTest's own sharding, 1 by
# default), each one process that runs its share of the tests: a process per
# test cost more than most tests (the sanitizer build's start and leak check
# alone take about half a second), while a few parts keep a large module from
# being the last one running. `scripts/test-one.sh` runs single tests.
#
# DEVICE_TESTS names the tests that play or record in real time on the test
# sound server; they run in a process of their own that runs alone, so that a
# busy machine (speech tests use every core) cannot starve their audio threads
# and cost them samples. Its label is "<module>_device", which `ctest -L
# <module>` still selects and `ctest -LE device` leaves out, as the sanitizer
# build's test run does: its slower threads make no real-time test.
#
# MOUNT_TESTS names the tests that mount and unmount a folder (a sync folder
# on a drive that goes away). They run in one process of their own inside a
# user and mount namespace of their own (`unshare --user --map-root-user
# --mount`, unprivileged), with QUORVEL_MOUNT_NAMESPACE=1 set: their mounts
# are seen by nothing else and go with the process. Where the system allows
# no such namespace they run without it and skip themselves.
#
# ACCURACY_TESTS names the tests that measure how well the speech engine
# transcribes minutes of speech (word error rates against a baseline). The
# plain build runs them with the other tests; the sanitizer build leaves them
# out: they take the engine along the same code paths as the shorter speech
# tests (chunk boundaries included), only over more audio, and cost a third
# of its speech suites' time.
#
function(quorvel_add_test name)
    cmake_parse_arguments(ARG "" "LABEL;DEVICE_TESTS;MOUNT_TESTS;ACCURACY_TESTS;SHARDS" "SOURCES;LIBRARIES" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE quorvel_test_support ${ARG_LIBRARIES})
    # The tests' own code is not optimised: it spends its time in the code
    # under test, and optimising it cost a third of its compile time.
    target_compile_options(${name} PRIVATE -O0)
    set_target_properties(${name} PROPERTIES QUORVEL_TEST ON)
    if(NOT ARG_LABEL)
        set(ARG_LABEL ${name})
    endif()
    if(NOT ARG_SHARDS)
        set(ARG_SHARDS 1)
    endif()

    set(apart "")
    if(ARG_DEVICE_TESTS)
        list(APPEND apart ${ARG_DEVICE_TESTS})
        add_test(NAME ${name}.device COMMAND ${name} "--gtest_filter=${ARG_DEVICE_TESTS}")
        set_tests_properties(${name}.device PROPERTIES LABELS ${ARG_LABEL}_device RUN_SERIAL TRUE)
    endif()
    if(ARG_MOUNT_TESTS)
        list(APPEND apart ${ARG_MOUNT_TESTS})
        set(namespaced "unshare --user --map-root-user --mount")
        add_test(NAME ${name}.mount
                 COMMAND sh -c "if ${namespaced} true 2>/dev/null; then exec ${namespaced} env QUORVEL_MOUNT_NAMESPACE=1 \"$0\" \"$@\"; else exec \"$0\" \"$@\"; fi"
                         $<TARGET_FILE:${name}> "--gtest_filter=${ARG_MOUNT_TESTS}")
        set_tests_properties(${name}.mount PROPERTIES LABELS ${ARG_LABEL})
    endif()
    if(ARG_ACCURACY_TESTS AND CMAKE_CXX_FLAGS MATCHES "-fsanitize")
        list(APPEND apart ${ARG_ACCURACY_TESTS})
    endif()
    set(filter "")
    if(apart)
        list(JOIN apart ":" apartFilter)
        set(filter "--gtest_filter=-${apartFilter}")
    endif()

    math(EXPR lastShard "${ARG_SHARDS} - 1")
    foreach(shard RANGE ${lastShard})
        set(test ${name})
        if(ARG_SHARDS GREATER 1)
            set(test ${name}.${shard})
        endif()
        add_test(NAME ${test} COMMAND ${name} ${filter})
        set_tests_properties(${test} PROPERTIES
            LABELS ${ARG_LABEL}
            ENVIRONMENT "GTEST_TOTAL_SHARDS=${ARG_SHARDS};GTEST_SHARD_INDEX=${shard}")
    endforeach()
endfunction()
