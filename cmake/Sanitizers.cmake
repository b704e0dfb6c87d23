# -DKB_SANITIZE=ON builds our code and tests with AddressSanitizer (LeakSanitizer
# included) and UndefinedBehaviorSanitizer. Every finding ends the program with an
# error, so a test with a finding fails; the tests get their run-time options below.
option(KB_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(KB_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    # Clang 14 cannot emit the function check's prologue data for split coroutines.
    add_compile_options(-fno-sanitize=function)
  endif()
  set(KB_SANITIZER_ENV
      "ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:abort_on_error=0:strict_string_checks=1:check_initialization_order=1:detect_stack_use_after_return=1"
      "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1"
      "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0")
endif()

# -DKB_FUZZ=ON (with clang) builds only the parsers' fuzz targets, see tests/fuzz: the
# code under test gets coverage feedback and both sanitizers.
option(KB_FUZZ "Build only the libFuzzer targets of the parsers (needs clang)" OFF)
if(KB_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "KB_FUZZ needs clang (libFuzzer): -DCMAKE_CXX_COMPILER=clang++")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
