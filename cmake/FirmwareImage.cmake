# CmosFlag.efi: the firmware sources compiled freestanding for x86-64 UEFI and linked
# with lld-link as a boot-service driver (subsystem 11), whatever the host compiler is.
find_program(IMAGE_CXX NAMES clang++-14 clang++ REQUIRED)
find_program(IMAGE_LINKER NAMES lld-link-14 lld-link REQUIRED)

set(IMAGE_CXX_FLAGS
  --target=x86_64-unknown-windows -std=c++17
  -ffreestanding -fno-builtin -nostdlib
  -fno-exceptions -fno-rtti -fno-threadsafe-statics -fno-stack-protector
  -fno-asynchronous-unwind-tables -fno-unwind-tables
  -mno-red-zone -mno-stack-arg-probe -fshort-wchar
  -ffunction-sections -fdata-sections
  # Switches without jump tables save about 200 bytes.
  -fno-jump-tables -Wall -Wextra)

# Size first: -Oz saves about 2 KiB of code over -Os, but not in every file. The files
# where the image's conversions spend their instructions take -Os where the bytes allow
# it, each for what it bought (callgrind, the bench's paths through the image):
#   support/Print.cpp        +384 bytes: path to text 4 to 11% fewer instructions (the
#                            print loop keeps its stages inline, its registers across them)
#   devpath/TextBuffer.cpp    +32 bytes: path to text 1 to 2% fewer
#   support/AddressParse.cpp   no bytes: text to path up to 6% fewer
#   devpath/Walkers.cpp      +232 bytes: text to path 3 to 7% fewer
#   support/PrintRecord.cpp, support/PrintString.cpp: smaller at -Os than at -Oz
set(IMAGE_SPEED_SOURCES
  support/Print.cpp devpath/TextBuffer.cpp support/AddressParse.cpp devpath/Walkers.cpp
  support/PrintRecord.cpp support/PrintString.cpp)

# Each firmware folder compiles with the include path of its own library, so the image
# keeps the layers the host build enforces; image/ sees what the library roots name.
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/image)
set(IMAGE_OBJECTS)
foreach(folder driver support devpath image)
  set(layer ${folder})
  if(folder STREQUAL "image")
    set(layer devpath)
  endif()
  file(GLOB folder_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp)
  if(folder STREQUAL "devpath")
    foreach(family ${DEVPATH_FAMILY_SOURCES})
      list(REMOVE_ITEM folder_sources ${CMAKE_SOURCE_DIR}/devpath/${family})
    endforeach()
  endif()
  foreach(source ${folder_sources})
    file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR} ${source})
    string(REPLACE "/" "_" object_name ${relative})
    set(object ${CMAKE_BINARY_DIR}/image/${object_name}.obj)
    set(level -Oz)
    if(relative IN_LIST IMAGE_SPEED_SOURCES)
      set(level -Os)
    endif()
    add_custom_command(
      OUTPUT ${object}
      COMMAND ${IMAGE_CXX} ${IMAGE_CXX_FLAGS} ${level}
              "-I$<JOIN:$<TARGET_PROPERTY:${layer},INCLUDE_DIRECTORIES>,;-I>"
              -MD -MF ${object}.d -c ${source} -o ${object}
      # A change of these rules (flags above) rebuilds the image; make does not track commands.
      DEPENDS ${source} ${CMAKE_CURRENT_LIST_FILE}
      DEPFILE ${object}.d
      COMMENT "Compiling ${relative} for the image"
      COMMAND_EXPAND_LISTS
      VERBATIM)
    list(APPEND IMAGE_OBJECTS ${object})
  endforeach()
endforeach()

set(IMAGE_FILE ${CMAKE_BINARY_DIR}/bin/CmosFlag.efi)
# lld-link's defaults are what firmware loaders expect: sections aligned to 4 KiB pages,
# raw data to 512 bytes (tests/image checks both). Constant data keeps its own read-only,
# non-executable section: merging it into .text would save about 1 KiB but make it
# executable under the loader's page protections. LTO links clean and saves about 1 KiB
# too, but inlines across files, so the image's library would no longer be the code the
# host tests run file by file; with the image near 40 KiB of its 48 it is not used.
# The library's roots are exported by name (image/LibraryRoots.cpp); lld-link also writes
# an import library for them, which nothing uses, next to the objects.
# lld-link puts a DOS program of 56 bytes before the PE headers, which pushes the section
# table past the first 512 bytes of the file and the sections' raw data to 1024: pe-compact
# moves the headers to the front, and the image is 512 bytes smaller for it. The linked
# file stays next to the objects.
set(IMAGE_LINKED ${CMAKE_BINARY_DIR}/image/CmosFlag.linked.efi)
add_custom_command(
  OUTPUT ${IMAGE_FILE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/bin
  COMMAND ${IMAGE_LINKER} /nologo /machine:x64 /subsystem:efi_boot_service_driver
          /entry:DriverEntry /nodefaultlib /dynamicbase /opt:ref /opt:icf
          /implib:${CMAKE_BINARY_DIR}/image/CmosFlag.lib /map:${CMAKE_BINARY_DIR}/image/CmosFlag.map
          /out:${IMAGE_LINKED} ${IMAGE_OBJECTS}
  COMMAND $<TARGET_FILE:pe_compact> ${IMAGE_LINKED} ${IMAGE_FILE}
  BYPRODUCTS ${CMAKE_BINARY_DIR}/image/CmosFlag.map ${CMAKE_BINARY_DIR}/image/CmosFlag.lib ${IMAGE_LINKED}
  DEPENDS ${IMAGE_OBJECTS} ${CMAKE_CURRENT_LIST_FILE} pe_compact
  COMMENT "Linking CmosFlag.efi"
  VERBATIM)
add_custom_target(image ALL DEPENDS ${IMAGE_FILE})
