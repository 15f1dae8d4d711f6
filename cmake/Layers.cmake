# Each folder is a library whose include path shows only its own folder and the folders of
# the libraries it links. A folder appears on an include path as a link in the build tree,
# layers/NAME/FOLDER, so "devpath/Walkers.h" resolves only for a target that links devpath:
# an include across a forbidden edge is a missing file, not a convention broken.

# layer_library(NAME FOLDER [INTERFACE] [EXCLUDE file...] [LINKS target...] [HIDES target...])
# A library it HIDES is linked but kept off the include path of every library above: the
# layer is then the one seam through which they use it.
function(layer_library name folder)
  cmake_parse_arguments(LAYER "INTERFACE" "" "EXCLUDE;LINKS;HIDES" ${ARGN})
  set(root ${CMAKE_BINARY_DIR}/layers/${name})
  get_filename_component(parent ${root}/${folder} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  if(NOT EXISTS ${root}/${folder})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
  endif()

  if(LAYER_INTERFACE)
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${root})
    target_link_libraries(${name} INTERFACE ${LAYER_LINKS})
    return()
  endif()

  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp)
  foreach(excluded ${LAYER_EXCLUDE})
    list(REMOVE_ITEM sources ${CMAKE_SOURCE_DIR}/${folder}/${excluded})
  endforeach()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${root})
  target_link_libraries(${name} PUBLIC ${LAYER_LINKS} PRIVATE ${LAYER_HIDES})
  target_compile_options(${name} PRIVATE ${HOST_WARNINGS})
endfunction()
