# kb_add_gtest(<name> SOURCES ... LIBS ... [LABELS ...] [ENV ...])
# One ctest entry per test program; GoogleTest prints each case.
function(kb_add_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock Threads::Threads)
  add_test(NAME ${name} COMMAND ${name} --gtest_color=no)
  if(ARG_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
  endif()
  set(env ${ARG_ENV} ${KB_SANITIZER_ENV})
  if(env)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}")
  endif()
  # The sanitizer build compiles only the tests it runs: those labelled unit or widget.
  if(TARGET unit_and_widget_tests AND ARG_LABELS MATCHES "^(unit|widget)$")
    add_dependencies(unit_and_widget_tests ${name})
  endif()
  kb_wine_test(${name})
endfunction()

# In a Windows build the test runs under Wine: it needs the Wine session and carries
# the label `wine`. Elsewhere nothing changes.
function(kb_wine_test name)
  if(DEFINED KB_WINE_SESSION)
    set_property(TEST ${name} APPEND PROPERTY FIXTURES_REQUIRED wine)
    set_property(TEST ${name} APPEND PROPERTY LABELS wine)
  endif()
endfunction()
