# Warnings for the project's own targets: on, and treated as errors so that
# they stay clean. (-Wnull-dereference is left out: at -O2 GCC 12 reports it
# inside the standard library's stream buffers.)
function(tesk_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow
    -Wnon-virtual-dtor -Wold-style-cast -Wcast-align -Wunused -Woverloaded-virtual
    -Wimplicit-fallthrough -Werror)
endfunction()
