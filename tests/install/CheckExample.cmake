# Installs the build tree BUILD_DIR into a fresh prefix, then builds examples/ against it as
# a program of its own would: once as a CMake project (find_package(CmosFlag CONFIG) with
# CMAKE_PREFIX_PATH) and once with the flags pkg-config gives; both programs run and print
# what the example must print. The prefix holds only the installed headers, so a public
# header that needed one of the project's own would fail the build here.
#   cmake -DBUILD_DIR=... -DSOURCE_DIR=... -DCXX=... -DGENERATOR=... -P CheckExample.cmake
set(work ${BUILD_DIR}/example-check)
set(prefix ${work}/prefix)
file(REMOVE_RECURSE ${work})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix} RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${status}")
endif()
file(GLOB_RECURSE headers RELATIVE ${prefix}/include ${prefix}/include/*)
if(NOT headers STREQUAL "cmosflag/BootConfiguration.h;cmosflag/DevicePath.h;cmosflag/LoadOption.h;cmosflag/Result.h")
  message(FATAL_ERROR "the prefix holds other headers than the library's own: ${headers}")
endif()

set(expected "\
bytes: 02010C00D041030A0000000001010600021F03120A000000FFFF0000040430005C004500460049005C0042004F004F0054005C0042004F004F0054005800360034002E0045004600490000007FFF0400
text: PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x0,0xFFFF,0x0)/\\EFI\\BOOT\\BOOTX64.EFI
load option: 118 bytes
description: Example loader
attributes: 0x00000001 (active)
path: PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x0,0xFFFF,0x0)/\\EFI\\BOOT\\BOOTX64.EFI
optional data: 424F
")

function(run_example program how)
  execute_process(COMMAND ${program} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0 OR NOT out STREQUAL expected)
    message(FATAL_ERROR "the example built ${how} printed (status ${status}):\n${out}${err}\nnot:\n${expected}")
  endif()
endfunction()

# As a CMake project, with the main build's compiler.
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR}/examples -B ${work}/cmake-build -G ${GENERATOR}
                        -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_CXX_COMPILER=${CXX}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "configuring examples/ against ${prefix} failed:\n${out}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${work}/cmake-build RESULT_VARIABLE status OUTPUT_VARIABLE out
                ERROR_VARIABLE out)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "building examples/ failed:\n${out}")
endif()
run_example(${work}/cmake-build/devicepath-example "with find_package")

# With pkg-config's flags alone.
find_program(PKG_CONFIG NAMES pkg-config pkgconf REQUIRED)
file(GLOB pc_file ${prefix}/lib*/cmosflag.pc ${prefix}/lib*/*/cmosflag.pc ${prefix}/lib*/pkgconfig/cmosflag.pc
     ${prefix}/lib/*/pkgconfig/cmosflag.pc)
list(GET pc_file 0 pc_file)
get_filename_component(pc_dir ${pc_file} DIRECTORY)
set(ENV{PKG_CONFIG_PATH} ${pc_dir})
execute_process(COMMAND ${PKG_CONFIG} --cflags --libs cmosflag RESULT_VARIABLE status OUTPUT_VARIABLE pc_flags
                OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND ${PKG_CONFIG} --variable=libdir cmosflag OUTPUT_VARIABLE libdir OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT status EQUAL 0 OR NOT pc_flags MATCHES "-lcmosflag-devicepath" OR NOT EXISTS ${libdir}/libcmosflag-devicepath.so)
  message(FATAL_ERROR "pkg-config --cflags --libs cmosflag gave (${status}) \"${pc_flags}\", libdir ${libdir}")
endif()
separate_arguments(pc_flags UNIX_COMMAND "${pc_flags}")
execute_process(COMMAND ${CXX} -std=c++17 ${SOURCE_DIR}/examples/DevicePathExample.cpp ${pc_flags}
                        -Wl,-rpath,${libdir} -o ${work}/pkg-config-example
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "compiling the example with pkg-config's flags failed:\n${out}")
endif()
run_example(${work}/pkg-config-example "with pkg-config")
file(REMOVE_RECURSE ${work})
message(STATUS "the example built and ran against ${prefix}")
