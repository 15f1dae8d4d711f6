# The installed library, libcmosflag-devicepath.so: the API of host/api over a build of its
# own of the sources it stands on (the firmware's library and support code, the host pool,
# the tool core's readings), position-independent and with every symbol hidden but the
# API's, so that no name of the firmware sources reaches a program that links it. The
# static layers keep their own build; the include path is the API layer's, so the layers
# hold here too.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

file(GLOB api_firmware_sources CONFIGURE_DEPENDS
     ${CMAKE_SOURCE_DIR}/support/*.cpp ${CMAKE_SOURCE_DIR}/devpath/*.cpp ${CMAKE_SOURCE_DIR}/host/api/*.cpp)
# The node family sources are compiled as part of devpath/Tables.cpp.
foreach(family ${DEVPATH_FAMILY_SOURCES})
  list(REMOVE_ITEM api_firmware_sources ${CMAKE_SOURCE_DIR}/devpath/${family})
endforeach()
set(api_host_sources
  host/platform/HostBootServices.cpp
  host/platform/HostPool.cpp
  host/backend/HostLibraryBackend.cpp
  host/devpath-tool/PathBytes.cpp
  host/devpath-tool/PathTextReading.cpp
  host/devpath-tool/PathTextSlips.cpp
  host/devpath-tool/SafeText.cpp
  host/devpath-tool/ToolText.cpp
  host/files/FileRead.cpp
  host/bootconfig/ConfigurationVariables.cpp
  host/bootconfig/LoadOption.cpp
  host/bootconfig/LoadOptionText.cpp
  host/bootconfig/Variables.cpp)
list(TRANSFORM api_host_sources PREPEND ${CMAKE_SOURCE_DIR}/)

add_library(cmosflag_devicepath SHARED ${api_firmware_sources} ${api_host_sources})
add_library(CmosFlag::devicepath ALIAS cmosflag_devicepath)
set_target_properties(cmosflag_devicepath PROPERTIES
  OUTPUT_NAME cmosflag-devicepath
  EXPORT_NAME devicepath
  VERSION ${PROJECT_VERSION}
  SOVERSION ${PROJECT_VERSION_MAJOR}
  POSITION_INDEPENDENT_CODE ON
  CXX_VISIBILITY_PRESET hidden
  VISIBILITY_INLINES_HIDDEN ON
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)
# The sanitizer build instruments the static layers, which the tests run; the installed
# library stays a plain build there too, so that a program built without the sanitizers
# (the example, README's) loads it.
set_target_properties(cmosflag_devicepath PROPERTIES COMPILE_OPTIONS "" LINK_OPTIONS "")
target_compile_definitions(cmosflag_devicepath PRIVATE CMOSFLAG_BUILDING_LIBRARY)
target_compile_options(cmosflag_devicepath PRIVATE ${HOST_WARNINGS})
target_include_directories(cmosflag_devicepath
  PRIVATE $<TARGET_PROPERTY:devicepath_api,INTERFACE_INCLUDE_DIRECTORIES>
  PUBLIC $<BUILD_INTERFACE:${CMAKE_SOURCE_DIR}/host/api/include> $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
target_compile_features(cmosflag_devicepath PUBLIC cxx_std_17)
# Every symbol the sources need is in the library or the C and C++ runtimes.
target_link_options(cmosflag_devicepath PRIVATE -Wl,--no-undefined)

install(TARGETS cmosflag_devicepath EXPORT CmosFlagTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY host/api/include/cmosflag DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

# find_package(CmosFlag CONFIG) gives CmosFlag::devicepath.
set(api_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/CmosFlag)
install(EXPORT CmosFlagTargets NAMESPACE CmosFlag:: DESTINATION ${api_cmake_dir})
configure_package_config_file(cmake/CmosFlagConfig.cmake.in ${CMAKE_BINARY_DIR}/CmosFlagConfig.cmake
                              INSTALL_DESTINATION ${api_cmake_dir})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/CmosFlagConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/CmosFlagConfig.cmake ${CMAKE_BINARY_DIR}/CmosFlagConfigVersion.cmake
        DESTINATION ${api_cmake_dir})

# pkg-config finds the prefix from where the file lies, so any --prefix of cmake --install works.
set(api_pkgconfig_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
file(RELATIVE_PATH api_pkgconfig_prefix /${api_pkgconfig_dir} /)
string(REGEX REPLACE "/$" "" api_pkgconfig_prefix "${api_pkgconfig_prefix}")
configure_file(cmake/cmosflag.pc.in ${CMAKE_BINARY_DIR}/cmosflag.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/cmosflag.pc DESTINATION ${api_pkgconfig_dir})
