# Our own targets build with -Wall -Wextra and treat warnings as errors.
function(kiv_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
endfunction()
