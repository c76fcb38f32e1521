# The Debian package (scripts/package): the install tree under /usr, stripped,
# with dependencies computed from the binaries by dpkg-shlibdeps.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME veltrane)
set(CPACK_PACKAGE_VENDOR "Veltrane")
set(CPACK_PACKAGE_CONTACT "Veltrane developers <packages@veltrane.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "resonance and harshness suppressor (LV2, VST3 and standalone)")
# Debian's extended description: lines under 80 columns, paragraphs split by a lone dot.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Veltranefx tames resonances and harshness in stereo audio. It analyses the"
  "signal in short-time Fourier frames, estimates a smooth reference level for"
  "every frame and cuts the frequency bins that stand out above it, by a"
  "threshold, an amount and a maximum reduction, spread by a focus control. A"
  "second stage follows the harmonic series of the strongest peaks and trims"
  "excess above 8 kHz. Its latency equals the FFT size."
  "."
  "This package contains the LV2 and VST3 plug-ins, the standalone application"
  "for ALSA and JACK with a live spectrum display, and veltranefx-render, a"
  "command-line renderer for WAV, AIFF and FLAC files.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# CPack would take the build machine's architecture; a cross build packages
# for its target (arm64 for aarch64-linux-gnu).
if(CMAKE_CROSSCOMPILING)
  execute_process(COMMAND dpkg-architecture -t ${CMAKE_LIBRARY_ARCHITECTURE} -qDEB_HOST_ARCH
    OUTPUT_VARIABLE CPACK_DEBIAN_PACKAGE_ARCHITECTURE OUTPUT_STRIP_TRAILING_WHITESPACE
    ERROR_QUIET COMMAND_ERROR_IS_FATAL ANY)
endif()
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://veltrane.example")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The framework opens the X11 libraries at run time, so dpkg-shlibdeps cannot
# see them; the window needs them. CPack appends the computed dependencies.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libx11-6, libxext6, libxcursor1, libxinerama1, libxrandr2, libxrender1")
# JACK is opened at run time too, and only when chosen as the audio device.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "jackd2")
set(CPACK_DEBIAN_PACKAGE_PROVIDES "lv2-plugin, vst3-plugin")
# postinst measures the FFT plans into the machine's wisdom cache, prerm removes it.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/debian/postinst
                                      ${PROJECT_SOURCE_DIR}/packaging/debian/prerm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_THREADS 0)

include(CPack)
