# tessaly_test(name SOURCES... LIBS... [PLAIN_ONLY]): a GoogleTest executable registered with CTest.
#
# Test files are compiled at -O1 with line tables only: they call into the libraries, which keep
# the build's own optimisation, and most of a test file's compile time is code generation and
# debug information for GoogleTest's macros. (No precompiled header: GCC's are not reproducible,
# so every fresh build folder would miss the compiler cache for every file that used one.)
#
# PLAIN_ONLY: tests of code that reads only this system's own values (numbers, scenes, texts);
# the sanitizer build leaves them out and keeps the readers of outside bytes, the engine, the host
# and verification, which also drive that code end to end.
function(tessaly_test name)
  cmake_parse_arguments(T "PLAIN_ONLY" "" "SOURCES;LIBS" ${ARGN})
  if(T_PLAIN_ONLY AND TESSALY_SANITIZE)
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest_main)
  target_compile_options(${name} PRIVATE -O1 -g1)
  # Cases are listed when the tests run, not after each link, so a build does not start every
  # test program once more (slow under the sanitizers).
  gtest_discover_tests(${name} WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} DISCOVERY_MODE PRE_TEST
                       DISCOVERY_TIMEOUT 60)
endfunction()
