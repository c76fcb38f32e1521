# Install rules: the plug-in bundles where every LV2 and VST3 host searches
# (lib/lv2, lib/vst3 under the prefix), the two programs, the helper that the
# package's postinst runs, the desktop entry, icon, manual pages and package
# documents. CPack packages exactly this;
# scripts/install maps the same tree onto a user's own folders.

set(veltrane_artefacts_dir ${CMAKE_BINARY_DIR}/src/Veltranefx_artefacts/$<CONFIG>)
set(veltrane_packaging_dir ${PROJECT_SOURCE_DIR}/packaging)
set(veltrane_generated_dir ${CMAKE_BINARY_DIR}/packaging)
set(veltrane_doc_dir share/doc/veltrane)

# Manual pages, changelog and README compressed as Debian policy asks; -n keeps
# the output identical from build to build.
set(veltrane_compressed_files)
function(veltrane_compress source name)
  set(compressed ${veltrane_generated_dir}/${name}.gz)
  add_custom_command(OUTPUT ${compressed}
    COMMAND gzip -9n -c ${source} > ${compressed}
    DEPENDS ${source}
    VERBATIM)
  set(veltrane_compressed_files ${veltrane_compressed_files} ${compressed} PARENT_SCOPE)
endfunction()

foreach(page veltranefx.1 veltranefx-render.1)
  configure_file(${veltrane_packaging_dir}/man/${page}.in ${veltrane_generated_dir}/${page} @ONLY)
  veltrane_compress(${veltrane_generated_dir}/${page} ${page})
endforeach()
veltrane_compress(${veltrane_packaging_dir}/changelog changelog)
veltrane_compress(${PROJECT_SOURCE_DIR}/README.md README.md)
add_custom_target(veltrane_packaging_files ALL DEPENDS ${veltrane_compressed_files})

# Everything the install rules copy; scripts/install and scripts/package build this.
add_custom_target(veltrane_installables
  DEPENDS Veltranefx_Standalone Veltranefx_VST3 veltrane_lv2_bundle veltranefx-render veltrane-fftw-wisdom
          veltrane_packaging_files)

# The shipped binaries bind every symbol at load time, so their relocation
# tables can be made read-only (Debian's hardening flags for the linker).
foreach(shipped Veltranefx_Standalone Veltranefx_VST3 veltrane_lv2_dsp veltrane_lv2_ui_module veltranefx-render
                veltrane-fftw-wisdom)
  target_link_options(${shipped} PRIVATE -Wl,-z,relro -Wl,-z,now)
endforeach()

set(veltrane_data_permissions OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
set(veltrane_directory_permissions
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The bundles as built, with every file the build put in them (the binaries
# and the generated Turtle files); shared objects are not executables, so 0644.
foreach(bundle ${VELTRANE_LV2_BUNDLE_DIR} ${veltrane_artefacts_dir}/VST3/Veltranefx.vst3)
  get_filename_component(extension ${bundle} LAST_EXT)
  string(SUBSTRING ${extension} 1 -1 folder)
  install(DIRECTORY ${bundle}
    DESTINATION lib/${folder}
    FILE_PERMISSIONS ${veltrane_data_permissions}
    DIRECTORY_PERMISSIONS ${veltrane_directory_permissions})
endforeach()

install(PROGRAMS $<TARGET_FILE:veltranefx-render> DESTINATION bin)
install(PROGRAMS $<TARGET_FILE:Veltranefx_Standalone> DESTINATION bin RENAME veltranefx)
# Run by the package's postinst only (packaging/debian), so not on PATH.
install(PROGRAMS $<TARGET_FILE:veltrane-fftw-wisdom> DESTINATION libexec/veltrane)

install(FILES ${veltrane_packaging_dir}/veltranefx.desktop DESTINATION share/applications)
install(DIRECTORY ${veltrane_packaging_dir}/icons/hicolor DESTINATION share/icons
  FILE_PERMISSIONS ${veltrane_data_permissions}
  DIRECTORY_PERMISSIONS ${veltrane_directory_permissions})
install(FILES ${veltrane_generated_dir}/veltranefx.1.gz ${veltrane_generated_dir}/veltranefx-render.1.gz
  DESTINATION share/man/man1)
install(FILES ${veltrane_packaging_dir}/copyright ${veltrane_generated_dir}/changelog.gz
              ${veltrane_generated_dir}/README.md.gz
  DESTINATION ${veltrane_doc_dir})
# The PipeWire configuration that puts the effect on a microphone (README: live use).
install(FILES ${veltrane_packaging_dir}/pipewire/veltrane-voice.conf DESTINATION ${veltrane_doc_dir}/examples)

# Stripped on request (cmake --install --strip, or CPack's CPACK_STRIP_FILES)
# the way Debian's tools strip: everything is copied as built files, which
# install(TARGETS)'s own stripping would not reach.
install(CODE "set(veltrane_strip \"${CMAKE_STRIP}\")")
install(CODE [[
  if(CMAKE_INSTALL_DO_STRIP)
    set(root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
    file(GLOB_RECURSE modules "${root}/lib/lv2/Veltranefx.lv2/*.so" "${root}/lib/vst3/Veltranefx.vst3/*.so")
    foreach(file IN LISTS modules ITEMS "${root}/bin/veltranefx" "${root}/bin/veltranefx-render"
                                        "${root}/libexec/veltrane/veltrane-fftw-wisdom")
      set(unneeded_only "")
      if(file MATCHES "[.]so$")
        set(unneeded_only --strip-unneeded)
      endif()
      execute_process(COMMAND "${veltrane_strip}" --remove-section=.comment --remove-section=.note
                              ${unneeded_only} "${file}" COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
  endif()
]])
