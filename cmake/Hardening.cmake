# Debian's hardening flags, as dpkg-buildflags gives them with hardening=+all:
# fortified C library calls (_FORTIFY_SOURCE), the stack protector, format
# string checks, and RELRO with immediate binding. Every target gets them, the
# framework's module sources included, so what the tests run is what the
# package ships. The optimisation and debug flags stay the build type's, and
# the file-path rewriting Debian adds for reproducible builds is left out (it
# names the source folder, which would keep worktrees from sharing ccache).
# Not for sanitizer builds (fortified calls bypass AddressSanitizer's checks)
# nor cross builds (the flags are the build machine's).
option(VELTRANE_HARDENING "Build with Debian's hardening flags (dpkg-buildflags)" ON)

find_program(DPKG_BUILDFLAGS_PROGRAM dpkg-buildflags)
if(VELTRANE_HARDENING AND DPKG_BUILDFLAGS_PROGRAM AND NOT VELTRANE_SANITIZE AND NOT CMAKE_CROSSCOMPILING)
  function(veltrane_dpkg_buildflags kind out)
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env "DEB_BUILD_MAINT_OPTIONS=hardening=+all reproducible=-all"
              "DEB_${kind}_MAINT_STRIP=-g -O2" ${DPKG_BUILDFLAGS_PROGRAM} --get ${kind}
      OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    separate_arguments(flags UNIX_COMMAND "${flags}")
    set(${out} ${flags} PARENT_SCOPE)
  endfunction()

  veltrane_dpkg_buildflags(CPPFLAGS hardening_cppflags)
  veltrane_dpkg_buildflags(CFLAGS hardening_cflags)
  veltrane_dpkg_buildflags(CXXFLAGS hardening_cxxflags)
  veltrane_dpkg_buildflags(LDFLAGS hardening_ldflags)
  add_compile_options(${hardening_cppflags}
    "$<$<COMPILE_LANGUAGE:C>:${hardening_cflags}>" "$<$<COMPILE_LANGUAGE:CXX>:${hardening_cxxflags}>")
  add_link_options(${hardening_ldflags})
  message(STATUS "Hardening: ${hardening_cppflags} ${hardening_cxxflags} ${hardening_ldflags}")
endif()
