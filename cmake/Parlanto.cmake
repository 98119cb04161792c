# parlanto_test(NAME SOURCES ... LIBS ... [GUI])
# One GoogleTest executable per folder's tests/, each case its own ctest entry.
# The test main gives every test process its own registry store, runtime and temp folders.
function(parlanto_test name)
  cmake_parse_arguments(T "GUI" "" "SOURCES;LIBS" ${ARGN})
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
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;SDL_AUDIODRIVER=dummy"
               TIMEOUT 300)
endfunction()
