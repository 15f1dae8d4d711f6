# The manual pages are installed compressed, as Debian keeps them: gzip -9n leaves the
# file's name and time out of the header, so a page always compresses to the same bytes
# and the packages of two builds hold the same files. man reads them as they are.
find_program(GZIP gzip REQUIRED)
set(MAN_PAGES_DIR ${CMAKE_BINARY_DIR}/man)
set(MAN_PAGES_GZ)
foreach(page ${MAN_PAGES})
  get_filename_component(name ${page} NAME)
  add_custom_command(OUTPUT ${MAN_PAGES_DIR}/${name}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${MAN_PAGES_DIR}
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/${page} ${MAN_PAGES_DIR}/${name}
    COMMAND ${GZIP} -9nf ${MAN_PAGES_DIR}/${name}
    DEPENDS ${CMAKE_SOURCE_DIR}/${page}
    COMMENT "Compressing ${page}"
    VERBATIM)
  list(APPEND MAN_PAGES_GZ ${MAN_PAGES_DIR}/${name}.gz)
endforeach()
add_custom_target(man_pages ALL DEPENDS ${MAN_PAGES_GZ})
