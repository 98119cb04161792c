# Every test runs headless and silent, and none may run longer than this many seconds (three
# times as long in a sanitized build, which runs that much slower).
set(PARLANTO_TEST_ENVIRONMENT "QT_QPA_PLATFORM=offscreen;SDL_AUDIODRIVER=dummy")
set(PARLANTO_TEST_TIMEOUT 60)
# Tests that start an X server, a window manager and a program, each waiting for what it needs.
set(PARLANTO_SLOW_TEST_TIMEOUT 300)
if(SANITIZE)
  math(EXPR PARLANTO_TEST_TIMEOUT "${PARLANTO_TEST_TIMEOUT} * 3")
  math(EXPR PARLANTO_SLOW_TEST_TIMEOUT "${PARLANTO_SLOW_TEST_TIMEOUT} * 3")
endif()

# parlanto_test(NAME SOURCES ... LIBS ... [GUI] [SLOW REGEX])
# One GoogleTest executable per folder's tests/, each case its own ctest entry; the cases whose
# names match SLOW get the longer time limit.
# The test main gives every test process its own registry store, runtime and temp folders.
function(parlanto_test name)
  cmake_parse_arguments(T "GUI" "SLOW" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  if(T_GUI)
    target_link_libraries(${name} PRIVATE ${T_LIBS} parlanto_test_main_gui GTest::gtest GTest::gmock)
  else()
    target_link_libraries(${name} PRIVATE ${T_LIBS} parlanto_test_main GTest::gtest GTest::gmock)
  endif()
  target_compile_definitions(${name} PRIVATE
    PARLANTO_BIN_DIR="${PARLANTO_BIN_DIR}"
    PARLANTO_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  # Listing a program's tests starts it, which takes more than the default 5 s on a loaded machine.
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 TEST_LIST ${name}_TESTS)
  # The properties are set by a file of their own read after the discovered list: handed through
  # gtest_discover_tests, the environment's semicolon splits it and the time limit is lost.
  set(props ${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake)
  file(WRITE ${props}
       "if(${name}_TESTS)\n"
       "  set_tests_properties(\${${name}_TESTS} PROPERTIES\n"
       "    ENVIRONMENT [==[${PARLANTO_TEST_ENVIRONMENT}]==] TIMEOUT ${PARLANTO_TEST_TIMEOUT})\n"
       "endif()\n")
  if(T_SLOW)
    file(APPEND ${props}
         "foreach(test IN LISTS ${name}_TESTS)\n"
         "  if(test MATCHES [==[${T_SLOW}]==])\n"
         "    set_tests_properties(\${test} PROPERTIES TIMEOUT ${PARLANTO_SLOW_TEST_TIMEOUT})\n"
         "  endif()\n"
         "endforeach()\n")
  endif()
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${props})
endfunction()
