find_package(PkgConfig REQUIRED)

include(Fftw)
# Portable SIMD with run-time dispatch, for the engine's kernels.
pkg_check_modules(HWY REQUIRED IMPORTED_TARGET libhwy)
if(VELTRANE_ENGINE_ONLY)
  return()
endif()

# Debian's framework package ships without the bundled codec and image libraries;
# the system ones are linked instead.
pkg_check_modules(SYSTEM_CODECS REQUIRED IMPORTED_TARGET flac vorbis vorbisenc vorbisfile ogg libpng libjpeg zlib)

# Debian's package config wants the exact version, so none is asked for here.
find_package(JUCE CONFIG REQUIRED)

# The framework's headers are not ours to fix: include them as system headers
# so the strict warnings apply to our own code only.
get_target_property(JUCE_MODULES_INCLUDE_DIRS juce::juce_core INTERFACE_INCLUDE_DIRECTORIES)
