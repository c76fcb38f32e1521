# Rebuilds of the framework modules take seconds instead of minutes with ccache.
# juce_core expands __DATE__/__TIME__, so time macros must not defeat the cache.
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(ccache_launcher "${CMAKE_COMMAND}" -E env CCACHE_SLOPPINESS=time_macros
      "CCACHE_BASEDIR=${CMAKE_SOURCE_DIR}" "${CCACHE_PROGRAM}")
  set(CMAKE_C_COMPILER_LAUNCHER ${ccache_launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${ccache_launcher})
endif()
