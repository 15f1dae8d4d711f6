# Builds the .deb and the tarball of the build tree BUILD_DIR with CPack, lists what each
# holds, installs the .deb into a fresh root with dpkg and runs the tools it installed:
# cmake -DBUILD_DIR=... -DSOURCE_DIR=... -DCPACK=... -DIMAGE=ON|OFF [-DLIBDIR=lib] -P CheckPackage.cmake
# Without dpkg (not a Debian system) it says "skipped" and the test is skipped.
find_program(DPKG dpkg)
find_program(DPKG_DEB dpkg-deb)
if(NOT DPKG OR NOT DPKG_DEB)
  message(STATUS "skipped: dpkg and dpkg-deb are not installed")
  return()
endif()
set(work ${BUILD_DIR}/package-check)
file(REMOVE_RECURSE ${work})
file(MAKE_DIRECTORY ${work})
execute_process(COMMAND ${CPACK} --config ${BUILD_DIR}/CPackConfig.cmake -G "DEB;TGZ" -B ${work}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cpack failed: ${status}\n${out}")
endif()
include(${BUILD_DIR}/CPackConfig.cmake)
set(version ${CPACK_PACKAGE_VERSION})
file(GLOB deb ${work}/cmosflag_${version}_*.deb)
file(GLOB tarball ${work}/cmosflag-${version}-*.tar.gz)
list(LENGTH deb debs)
list(LENGTH tarball tarballs)
if(NOT debs EQUAL 1 OR NOT tarballs EQUAL 1)
  message(FATAL_ERROR "cpack made no single cmosflag_${version}_*.deb and cmosflag-${version}-*.tar.gz: ${deb} ${tarball}")
endif()

# What every package holds, under its prefix.
set(expected
  bin/devpath
  bin/efirun
  share/man/man1/devpath.1.gz
  share/man/man1/efirun.1.gz
  share/bash-completion/completions/devpath
  share/zsh/vendor-completions/_devpath
  share/fish/vendor_completions.d/devpath.fish
  share/cmosflag/devpath.schema.json
  share/doc/cmosflag/README.md
  share/doc/cmosflag/CHANGELOG.md
  share/doc/cmosflag/LICENSE
  share/doc/cmosflag/copyright)
if(IMAGE)
  list(APPEND expected share/cmosflag/CmosFlag.efi)
endif()
# The library for other programs, under the build's LIBDIR, when the build has it.
if(LIBDIR)
  list(APPEND expected
    include/cmosflag/DevicePath.h
    include/cmosflag/LoadOption.h
    include/cmosflag/BootConfiguration.h
    include/cmosflag/Result.h
    ${LIBDIR}/libcmosflag-devicepath.so
    ${LIBDIR}/libcmosflag-devicepath.so.1
    ${LIBDIR}/cmake/CmosFlag/CmosFlagConfig.cmake
    ${LIBDIR}/cmake/CmosFlag/CmosFlagConfigVersion.cmake
    ${LIBDIR}/cmake/CmosFlag/CmosFlagTargets.cmake
    ${LIBDIR}/pkgconfig/cmosflag.pc)
endif()

# The .deb: its control fields, and its files under /usr.
execute_process(COMMAND ${DPKG_DEB} --field ${deb} Package Version Architecture Depends
                OUTPUT_VARIABLE fields RESULT_VARIABLE status)
foreach(field "Package: cmosflag" "Version: ${version}" "Architecture: amd64" "Depends: .*libblkid1" "Depends: .*libc6")
  if(NOT status EQUAL 0 OR NOT fields MATCHES "(^|\n)${field}")
    message(FATAL_ERROR "the .deb's control has no \"${field}\":\n${fields}")
  endif()
endforeach()
execute_process(COMMAND ${DPKG_DEB} --contents ${deb} OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "dpkg-deb --contents failed: ${status}")
endif()
foreach(file ${expected})
  if(NOT listing MATCHES " \\./usr/${file}( -> [^\n]*)?\n")
    message(FATAL_ERROR "the .deb holds no /usr/${file}:\n${listing}")
  endif()
endforeach()
if(listing MATCHES " \\./usr/local/| \\./(bin|share)/")
  message(FATAL_ERROR "the .deb holds files outside /usr:\n${listing}")
endif()

# The tarball: the same files under its one folder.
execute_process(COMMAND ${CMAKE_COMMAND} -E tar tzf ${tarball} OUTPUT_VARIABLE listing RESULT_VARIABLE status)
get_filename_component(folder ${tarball} NAME)
string(REGEX REPLACE "\\.tar\\.gz$" "" folder ${folder})
foreach(file ${expected})
  if(NOT status EQUAL 0 OR NOT listing MATCHES "(^|\n)${folder}/${file}\n")
    message(FATAL_ERROR "the tarball holds no ${folder}/${file}:\n${listing}")
  endif()
endforeach()

# dpkg installs the .deb into an empty root of its own (dependencies are the system's,
# not the root's), the tools it installed run, and dpkg removes every file again.
set(root ${work}/root)
file(MAKE_DIRECTORY ${root}/var/lib/dpkg/info ${root}/var/lib/dpkg/updates)
file(TOUCH ${root}/var/lib/dpkg/status)
set(dpkg ${DPKG} --root=${root} --log=${work}/dpkg.log --force-not-root --force-depends --force-script-chrootless)
execute_process(COMMAND ${dpkg} --install ${deb} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "dpkg --install into ${root} failed: ${status}\n${out}")
endif()
foreach(file ${expected})
  if(NOT EXISTS ${root}/usr/${file})
    message(FATAL_ERROR "dpkg --install put no /usr/${file} into the root")
  endif()
endforeach()
include(${CMAKE_CURRENT_LIST_DIR}/InstalledDocs.cmake)
check_installed_docs(${root}/usr ${SOURCE_DIR})
execute_process(COMMAND ${root}/usr/bin/devpath from-text "Pci(0x2,0x0)" OUTPUT_VARIABLE out RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT out STREQUAL "0101060000027FFF0400\n")
  message(FATAL_ERROR "the packaged devpath does not run: ${status} ${out}")
endif()
execute_process(COMMAND ${root}/usr/bin/efirun --version OUTPUT_VARIABLE out RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT out STREQUAL "efirun ${version}\n")
  message(FATAL_ERROR "the packaged efirun does not run: ${status} ${out}")
endif()
execute_process(COMMAND ${dpkg} --purge cmosflag RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
file(GLOB_RECURSE left LIST_DIRECTORIES false ${root}/usr/*)
if(NOT status EQUAL 0 OR left)
  message(FATAL_ERROR "dpkg --purge failed (${status}) or left files: ${left}\n${out}")
endif()
file(REMOVE_RECURSE ${work})
message(STATUS "packaged and installed: ${deb} ${tarball}")
