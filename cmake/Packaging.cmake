# cmake --build build --target package: a Debian package and a tarball of what cmake
# --install puts under the prefix (the .deb under /usr, the tarball under a folder of its
# own). Both are built from the build tree as it is, so build and test first.
set(CPACK_PACKAGE_NAME cmosflag)
set(CPACK_PACKAGE_VENDOR "CmosFlag developers")
set(CPACK_PACKAGE_CONTACT "CmosFlag developers <maintainers@users.noreply.c-seed-66e5bbde.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "CMOS flag UEFI driver, its simulator efirun and the device-path tool devpath")
set(CPACK_PACKAGE_DESCRIPTION "\
CmosFlag.efi is a UEFI boot-service driver that publishes CMOS_FLAG_PROTOCOL for the bits of \
RTC CMOS byte 0x48, and carries a device-path text library. efirun loads and runs the image \
against simulated boot services and an emulated CMOS. devpath converts device paths both \
ways, and lists, edits, saves and restores the boot configuration of a variable directory.")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_GENERATOR DEB TGZ)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR})

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION admin)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# dpkg-shlibdeps (dpkg-dev) states the libraries the tools link, with their versions;
# without it, their names: devpath links the C++ runtime in, efirun does not.
find_program(DPKG_SHLIBDEPS dpkg-shlibdeps)
if(DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libblkid1, libgcc-s1, libstdc++6")
endif()
set(CPACK_DEBIAN_PACKAGE_SUGGESTS bash-completion)

include(CPack)
