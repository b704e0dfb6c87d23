# Windows tests of a mingw-w64 build run under Wine, in one session per test run: a
# fresh WINEPREFIX and a private Xvfb in the build folder (tests/wine/wine_session.sh).
# Every add_test of a Windows executable runs through run_in_wine.sh, the build's
# cross-compiling emulator, and needs the session fixture (kb_wine_test).
find_program(KB_WINE_PROGRAM wine)
if(NOT KB_WINE_PROGRAM)
  message(WARNING "wine not found: the Windows tests are built but cannot run")
endif()

set(KB_WINE_SESSION "${CMAKE_BINARY_DIR}/wine-session")
set(KB_WINE_DIR "${PROJECT_SOURCE_DIR}/tests/wine")
set(CMAKE_CROSSCOMPILING_EMULATOR "${KB_WINE_DIR}/run_in_wine.sh;${KB_WINE_SESSION}")

add_test(NAME wine_session_start COMMAND "${KB_WINE_DIR}/wine_session.sh" start "${KB_WINE_SESSION}")
add_test(NAME wine_session_stop COMMAND "${KB_WINE_DIR}/wine_session.sh" stop "${KB_WINE_SESSION}")
set_tests_properties(wine_session_start PROPERTIES FIXTURES_SETUP wine LABELS wine TIMEOUT 240)
set_tests_properties(wine_session_stop PROPERTIES FIXTURES_CLEANUP wine LABELS wine TIMEOUT 60)
