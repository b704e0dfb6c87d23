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
  if(ARG_ENV)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${ARG_ENV}")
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
