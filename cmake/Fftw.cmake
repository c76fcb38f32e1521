# FFTW for the engine, in one of two forms that each target picks for itself.
#
# Programs (the app, the renderer, the tests) own their process and link the
# system's FFTW. A plug-in module shares its host's process, and FFTW keeps
# its planner and its wisdom global to the copy of the library in use: with
# the system's copy, importing our wisdom cache could run while the host or
# another plug-in plans its own transforms, which FFTW's planner lock does not
# cover. So the modules carry a private copy instead, FFTW's static library
# with every symbol local to the module (set VELTRANE_PRIVATE_FFTW on the
# module's target). Where that library cannot go into a shared module, the
# modules link the system's copy like the programs do.

pkg_check_modules(FFTW3F REQUIRED IMPORTED_TARGET fftw3f)
# FFTW's planner lock lives in its threads library, which has no pkg-config
# file of its own.
find_library(FFTW3F_THREADS_LIBRARY NAMES fftw3f_threads REQUIRED HINTS ${FFTW3F_LIBRARY_DIRS})

add_library(veltrane_fftw_system INTERFACE)
target_link_libraries(veltrane_fftw_system INTERFACE ${FFTW3F_THREADS_LIBRARY} PkgConfig::FFTW3F)

find_library(FFTW3F_STATIC_LIBRARY NAMES libfftw3f.a HINTS ${FFTW3F_LIBRARY_DIRS})
find_library(FFTW3F_THREADS_STATIC_LIBRARY NAMES libfftw3f_threads.a HINTS ${FFTW3F_LIBRARY_DIRS})
find_package(Threads REQUIRED)

if(FFTW3F_STATIC_LIBRARY AND FFTW3F_THREADS_STATIC_LIBRARY)
  include(CheckCXXSourceCompiles)
  set(fftw_private_link_options -Wl,--exclude-libs,libfftw3f.a:libfftw3f_threads.a)
  # The archive's objects must be position-independent enough for a shared
  # object once their symbols are local: link a small module to find out.
  set(CMAKE_REQUIRED_FLAGS -fPIC)
  set(CMAKE_REQUIRED_INCLUDES ${FFTW3F_INCLUDE_DIRS})
  set(CMAKE_REQUIRED_LINK_OPTIONS -shared ${fftw_private_link_options} -Wl,--no-undefined)
  set(CMAKE_REQUIRED_LIBRARIES ${FFTW3F_THREADS_STATIC_LIBRARY} ${FFTW3F_STATIC_LIBRARY} Threads::Threads m)
  check_cxx_source_compiles([[
    #include <fftw3.h>
    extern "C" int plansOnce()
    {
        fftwf_make_planner_thread_safe();
        float data[16] = {};
        fftwf_complex bins[9];
        fftwf_plan plan = fftwf_plan_dft_r2c_1d (16, data, bins, FFTW_ESTIMATE);
        fftwf_destroy_plan (plan);
        return 0;
    }
    int main() { return plansOnce(); }
  ]] VELTRANE_FFTW_PRIVATE_LINKS)
  unset(CMAKE_REQUIRED_FLAGS)
  unset(CMAKE_REQUIRED_INCLUDES)
  unset(CMAKE_REQUIRED_LINK_OPTIONS)
  unset(CMAKE_REQUIRED_LIBRARIES)
endif()

add_library(veltrane_fftw_private INTERFACE)
if(VELTRANE_FFTW_PRIVATE_LINKS)
  target_include_directories(veltrane_fftw_private INTERFACE ${FFTW3F_INCLUDE_DIRS})
  target_link_libraries(veltrane_fftw_private INTERFACE
    ${FFTW3F_THREADS_STATIC_LIBRARY} ${FFTW3F_STATIC_LIBRARY} Threads::Threads m)
  target_link_options(veltrane_fftw_private INTERFACE ${fftw_private_link_options})
  # The settings of the module's own copy, compiled into each such module.
  target_sources(veltrane_fftw_private INTERFACE ${PROJECT_SOURCE_DIR}/src/fftw/PrivateFftwSettings.cpp)
  message(STATUS "FFTW: the plug-in modules carry a private copy (${FFTW3F_STATIC_LIBRARY})")
else()
  target_link_libraries(veltrane_fftw_private INTERFACE veltrane_fftw_system)
  message(STATUS "FFTW: no static library usable in a module; the plug-in modules link the system's copy")
endif()

# What a target links for FFTW: its VELTRANE_PRIVATE_FFTW property decides.
set(VELTRANE_FFTW_FOR_TARGET
  "$<IF:$<BOOL:$<TARGET_PROPERTY:VELTRANE_PRIVATE_FFTW>>,veltrane_fftw_private,veltrane_fftw_system>")
