# VELTRANE_SANITIZE=address,undefined or thread instruments everything built
# here, the framework's module sources included (ThreadSanitizer needs that to
# see the framework's own synchronisation).
set(VELTRANE_SANITIZE "" CACHE STRING "Sanitizers to build with: address,undefined | thread | empty")

if(VELTRANE_SANITIZE)
  set(sanitize_flags "-fsanitize=${VELTRANE_SANITIZE}" -fno-omit-frame-pointer -g)
  if(VELTRANE_SANITIZE MATCHES "undefined")
    list(APPEND sanitize_flags -fno-sanitize-recover=undefined)
  endif()
  add_compile_options(${sanitize_flags})
  add_link_options("-fsanitize=${VELTRANE_SANITIZE}")
  add_compile_definitions(VELTRANE_SANITIZED_BUILD=1)
endif()
