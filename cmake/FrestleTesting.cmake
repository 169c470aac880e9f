include(GoogleTest)

# frestle_test(NAME SOURCES ... LIBS ...)
# One GoogleTest executable whose cases CTest runs one by one. Every test runs
# with the offscreen Qt platform, so no display is ever needed.
function(frestle_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest_main GTest::gmock)
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# frestle_unprivileged_test(TARGET [ARGUMENT...])
# The test program TARGET once more, as an unprivileged user (nobody) with
# folders of its own (tools/run-unprivileged.sh), so that the tests of
# permissions meet the checks root passes. One CTest test named
# "unprivileged.TARGET", label "unprivileged"; skipped when the tests do not
# run as root. The program is copied before it runs and sees nothing else of
# the build or the sources; the arguments (a --gtest_filter) leave out its
# tests that would need them.
function(frestle_unprivileged_test target)
  add_test(NAME unprivileged.${target}
    COMMAND ${PROJECT_SOURCE_DIR}/tools/run-unprivileged.sh $<TARGET_FILE:${target}> ${ARGN})
  set_tests_properties(unprivileged.${target} PROPERTIES LABELS unprivileged SKIP_RETURN_CODE 77)
endfunction()

# frestle_display_test(NAME SCRIPT script [ARGUMENTS ...])
# A Python test that brings up a display of its own (Xvfb, on a display
# number it finds free) with a window manager, and the desktop on it, to
# meet what only a real display has: window frames, a real mouse, the
# accessibility bus. It runs on Debian's own Python, the one the python3-*
# packages (pyatspi) install into, whatever python3 comes first on PATH; it
# skips (exit status 77) only where no X server can start. Label "display".
function(frestle_display_test name)
  cmake_parse_arguments(D "" "SCRIPT" "ARGUMENTS" ${ARGN})
  add_test(NAME ${name} COMMAND /usr/bin/python3 ${D_SCRIPT} ${D_ARGUMENTS})
  set_tests_properties(${name} PROPERTIES LABELS display SKIP_RETURN_CODE 77)
endfunction()

# frestle_fuzzer(NAME SOURCES ... LIBS ...)
# A libFuzzer target, built only with clang (the engine ships with it). Fuzzers
# are run by hand for a few minutes; the test run never starts them.
function(frestle_fuzzer name)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    return()
  endif()
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${F_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${name} PRIVATE ${F_LIBS})
endfunction()
