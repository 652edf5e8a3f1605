# Project-wide warning flags, applied per target.
function(vk_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow=local -Wnon-virtual-dtor)
  if(VK_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
