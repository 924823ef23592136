# Our own targets build with -Wall -Wextra. Treating warnings as errors is a developer's setting: the
# developers' presets switch it on; the product preset and a plain configure (a packager's, a newer
# compiler's) leave it off.
option(KIV_WARNINGS_AS_ERRORS "Treat compiler warnings in the project's own targets as errors" OFF)

function(kiv_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(KIV_WARNINGS_AS_ERRORS)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
