# Warnings for our own code; the framework's module sources keep their own settings.
set(VELTRANE_WARNING_FLAGS
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast -Wcast-align
  -Woverloaded-virtual -Wconversion -Wsign-conversion -Wnull-dereference -Wdouble-promotion
  -Wformat=2 -Wimplicit-fallthrough -Wno-psabi)

# The engine combines comparisons with & on purpose, for one bin as for a
# vector of them: it keeps the per-bin code free of branches.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  list(APPEND VELTRANE_WARNING_FLAGS -Wno-bitwise-instead-of-logical)
endif()

foreach(dir IN LISTS JUCE_MODULES_INCLUDE_DIRS)
  list(APPEND VELTRANE_WARNING_FLAGS "-isystem${dir}")
endforeach()

add_library(veltrane_warnings INTERFACE)
target_compile_options(veltrane_warnings INTERFACE ${VELTRANE_WARNING_FLAGS})
