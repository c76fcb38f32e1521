# The engine alone for 64-bit ARM (scripts/test-arm64-engine): the cross
# toolchain of toolchain-aarch64.cmake, but FFTW, Highway and GoogleTest come
# from build-arm64-deps/prefix, where the script cross-builds them from
# Debian's source packages, instead of the :arm64 packages. No libc6:arm64 is
# installed then, so qemu loads the cross toolchain's C library.
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-aarch64.cmake)
get_filename_component(veltrane_arm64_prefix "${CMAKE_CURRENT_LIST_DIR}/../build-arm64-deps/prefix" ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L /usr/aarch64-linux-gnu)
list(APPEND CMAKE_FIND_ROOT_PATH ${veltrane_arm64_prefix})
set(ENV{PKG_CONFIG_LIBDIR} "${veltrane_arm64_prefix}/lib/pkgconfig")
