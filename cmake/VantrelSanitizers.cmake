# SPDX-License-Identifier: MIT
# Instrumented builds. Included before any target is made, so every library, test and program
# of the build carries the same flags.
#
#   VANTREL_SANITIZE  AddressSanitizer and UndefinedBehaviorSanitizer (gcc or clang); the first
#                     report ends the process with an error, so CTest sees it as a failure.
#   VANTREL_FUZZ      libFuzzer targets under fuzz/ (clang only). Every other target gets the
#                     fuzzer's coverage hooks and both sanitizers; the fuzz targets alone link
#                     libFuzzer's main.

option(VANTREL_SANITIZE "Build everything with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(VANTREL_FUZZ "Build the libFuzzer targets (clang only)" OFF)

set(VANTREL_SANITIZER_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)

if(VANTREL_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "VANTREL_FUZZ needs clang (configure with -DCMAKE_CXX_COMPILER=clang++)")
    endif()
    add_compile_options(-fsanitize=fuzzer-no-link ${VANTREL_SANITIZER_FLAGS})
    add_link_options(-fsanitize=address,undefined)
elseif(VANTREL_SANITIZE)
    add_compile_options(${VANTREL_SANITIZER_FLAGS})
    add_link_options(-fsanitize=address,undefined)
endif()

if(VANTREL_SANITIZE OR VANTREL_FUZZ)
    # Every process a test starts writes its reports to a file of its own in this folder (named
    # by program and process id), so that a report from a child process whose output a test swallows still
    # shows; scripts/sanitize fails the run when the folder is not empty afterwards.
    set(VANTREL_SANITIZER_REPORTS ${CMAKE_BINARY_DIR}/sanitizer-reports)
    set(VANTREL_LSAN_SUPPRESSIONS ${CMAKE_CURRENT_SOURCE_DIR}/tests/sanitizers/lsan.supp)
    set(log log_path=${VANTREL_SANITIZER_REPORTS}/report:log_exe_name=1)
    # A quarantine of freed memory smaller than the default 256 MB still catches use after free
    # in tests this size, and keeps parallel tests and memory bounds on small machines in reach.
    set(VANTREL_SANITIZER_ENVIRONMENT
        "ASAN_OPTIONS=${log}:quarantine_size_mb=64:detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1"
        "LSAN_OPTIONS=suppressions=${VANTREL_LSAN_SUPPRESSIONS}:print_suppressions=0"
        "UBSAN_OPTIONS=${log}:print_stacktrace=1:halt_on_error=1")
    # CTest has no environment shared by all tests; a file it includes before running sets it.
    set(environment_script ${CMAKE_BINARY_DIR}/sanitizer-environment.cmake)
    file(WRITE ${environment_script} "# Written by cmake/VantrelSanitizers.cmake\n"
                                     "file(MAKE_DIRECTORY \"${VANTREL_SANITIZER_REPORTS}\")\n")
    foreach(entry IN LISTS VANTREL_SANITIZER_ENVIRONMENT)
        string(FIND "${entry}" "=" equals)
        string(SUBSTRING "${entry}" 0 ${equals} name)
        math(EXPR equals "${equals} + 1")
        string(SUBSTRING "${entry}" ${equals} -1 value)
        file(APPEND ${environment_script} "set(ENV{${name}} \"${value}\")\n")
    endforeach()
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${environment_script})
endif()
