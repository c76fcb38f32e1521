# Cross-builds for 64-bit ARM Linux with Debian's cross toolchain
# (g++-aarch64-linux-gnu) against the :arm64 development packages installed
# through multiarch; what it builds runs under qemu-user. scripts/test-arm64
# uses it for build-arm64/.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

# Test discovery and anything else CMake runs from the build go through the
# emulator. It loads the target's C library from the multiarch libc6:arm64
# (/lib/aarch64-linux-gnu): with the cross toolchain's copy (-L
# /usr/aarch64-linux-gnu) qemu 7.2 hangs in pthread_create.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64)

# Target libraries from the multiarch directory, never the build machine's.
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
