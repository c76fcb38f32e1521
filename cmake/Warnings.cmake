# Warnings for our own code; the framework's module sources keep their own settings.
set(VELTRANE_WARNING_FLAGS
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast -Wcast-align
  -Woverloaded-virtual -Wconversion -Wsign-conversion -Wnull-dereference -Wdouble-promotion
  -Wformat=2 -Wimplicit-fallthrough -Wno-psabi)

foreach(dir IN LISTS JUCE_MODULES_INCLUDE_DIRS)
  list(APPEND VELTRANE_WARNING_FLAGS "-isystem${dir}")
endforeach()

add_library(veltrane_warnings INTERFACE)
target_compile_options(veltrane_warnings INTERFACE ${VELTRANE_WARNING_FLAGS})
