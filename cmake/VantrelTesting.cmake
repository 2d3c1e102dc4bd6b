# SPDX-License-Identifier: MIT
# vantrel_add_test(NAME <name> SOURCES <files...> LIBS <targets...> [LABELS <labels...>])
#
# One QtTest executable per test file, run headless by CTest.
function(vantrel_add_test)
    cmake_parse_arguments(ARG "" "NAME" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${ARG_NAME} ${ARG_SOURCES})
    target_link_libraries(${ARG_NAME} PRIVATE ${ARG_LIBS} vantrel_testsupport Qt6::Test vantrel_warnings)
    # Tests of what only the system's own implementations do skip on the portable build.
    if(VANTREL_PORTABLE_PLATFORM)
        target_compile_definitions(${ARG_NAME} PRIVATE VANTREL_PORTABLE_PLATFORM)
    endif()
    set_target_properties(${ARG_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    add_test(NAME ${ARG_NAME} COMMAND ${ARG_NAME})
    set_tests_properties(${ARG_NAME} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300)
    if(ARG_LABELS)
        set_tests_properties(${ARG_NAME} PROPERTIES LABELS "${ARG_LABELS}")
    endif()
endfunction()

# vantrel_add_tests(LIBS <targets...> [LABELS <labels...>])
#
# Every tst_*.cpp beside the calling CMakeLists.txt becomes a test of its own.
function(vantrel_add_tests)
    cmake_parse_arguments(ARG "" "" "LIBS;LABELS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tst_*.cpp)
    foreach(source IN LISTS sources)
        get_filename_component(name ${source} NAME_WE)
        vantrel_add_test(NAME ${name} SOURCES ${source} LIBS ${ARG_LIBS} LABELS ${ARG_LABELS})
    endforeach()
endfunction()
