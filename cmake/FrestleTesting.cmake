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
