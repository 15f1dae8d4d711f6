# Installs the build tree BUILD_DIR into a fresh prefix and checks that every installed
# thing is there, that the manual pages and the copyright file are as packages want them,
# and that the installed tools run: cmake -DBUILD_DIR=... -DSOURCE_DIR=... -DIMAGE=ON|OFF -P
set(prefix ${BUILD_DIR}/install-check)
file(REMOVE_RECURSE ${prefix})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix}
                RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${status}")
endif()
include(GNUInstallDirs)
set(expected
  ${CMAKE_INSTALL_BINDIR}/devpath
  ${CMAKE_INSTALL_BINDIR}/efirun
  ${CMAKE_INSTALL_MANDIR}/man1/devpath.1.gz
  ${CMAKE_INSTALL_MANDIR}/man1/efirun.1.gz
  ${CMAKE_INSTALL_DATADIR}/bash-completion/completions/devpath
  ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions/_devpath
  ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d/devpath.fish
  ${CMAKE_INSTALL_DATADIR}/cmosflag/devpath.schema.json
  ${CMAKE_INSTALL_DATADIR}/doc/cmosflag/README.md
  ${CMAKE_INSTALL_DATADIR}/doc/cmosflag/CHANGELOG.md
  ${CMAKE_INSTALL_DATADIR}/doc/cmosflag/LICENSE
  ${CMAKE_INSTALL_DATADIR}/doc/cmosflag/copyright)
if(IMAGE)
  list(APPEND expected ${CMAKE_INSTALL_DATADIR}/cmosflag/CmosFlag.efi)
endif()
foreach(file ${expected})
  if(NOT EXISTS ${prefix}/${file})
    message(FATAL_ERROR "cmake --install put no ${file} under the prefix")
  endif()
endforeach()
include(${CMAKE_CURRENT_LIST_DIR}/InstalledDocs.cmake)
check_installed_docs(${prefix} ${SOURCE_DIR})
execute_process(COMMAND ${prefix}/${CMAKE_INSTALL_BINDIR}/devpath from-text "Pci(0x2,0x0)"
                OUTPUT_VARIABLE out RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT out STREQUAL "0101060000027FFF0400\n")
  message(FATAL_ERROR "the installed devpath does not run: ${status} ${out}")
endif()
file(REMOVE_RECURSE ${prefix})
message(STATUS "installed: ${expected}")
