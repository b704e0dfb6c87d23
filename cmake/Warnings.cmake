# Our own code builds without a single warning. Qt, QCoro, GoogleTest and the other
# libraries come in as imported targets, so their headers are system headers and their
# warnings stay theirs.
option(KB_WARNINGS_AS_ERRORS "Fail the build on a compiler warning in our own code" ON)
add_compile_options(-Wall -Wextra)
if(KB_WARNINGS_AS_ERRORS)
  add_compile_options(-Werror)
endif()
