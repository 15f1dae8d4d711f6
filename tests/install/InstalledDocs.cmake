# check_installed_docs(ROOT SOURCE_DIR): the manual pages under ROOT are gzip -9n files
# that decompress to the pages in SOURCE_DIR/doc, and ROOT's copyright file is in Debian's
# machine-readable form, Apache-2.0 for every file. Included by CheckInstall.cmake and
# CheckPackage.cmake.
function(check_installed_docs root source_dir)
  find_program(GZIP gzip REQUIRED)
  foreach(page devpath.1 efirun.1)
    set(file ${root}/share/man/man1/${page}.gz)
    # The header: the gzip magic and deflate (1F8B08), no flags (no file name: -n), a
    # time of 0 (-n), and the extra flag 02 of the best compression (-9).
    file(READ ${file} header HEX LIMIT 10)
    if(NOT header STREQUAL "1f8b0800000000000203")
      message(FATAL_ERROR "${file} is not written by gzip -9n: its header is ${header}")
    endif()
    execute_process(COMMAND ${GZIP} -dc ${file} OUTPUT_FILE ${root}/${page}.unpacked
                    RESULT_VARIABLE status)
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${root}/${page}.unpacked
                            ${source_dir}/doc/${page} RESULT_VARIABLE same)
    file(REMOVE ${root}/${page}.unpacked)
    if(NOT status EQUAL 0 OR NOT same EQUAL 0)
      message(FATAL_ERROR "${file} does not decompress to doc/${page}")
    endif()
  endforeach()

  # Paragraphs apart by empty lines: the header naming the format, one that gives every
  # file its copyright and licence, and the licence's own paragraph with its text.
  set(copyright ${root}/share/doc/cmosflag/copyright)
  file(READ ${copyright} text)
  string(REPLACE ";" "," text "${text}")  # a CMake list would split the paragraphs at ';'
  string(REGEX MATCHALL "[^\n]+(\n[^\n]+)*" paragraphs "${text}")
  list(GET paragraphs 0 header)
  if(NOT header MATCHES "^Format: https://www\\.debian\\.org/doc/packaging-manuals/copyright-format/1\\.0/\n"
     OR NOT header MATCHES "\nUpstream-Name: cmosflag(\n|$)")
    message(FATAL_ERROR "${copyright} does not open with the machine-readable header:\n${header}")
  endif()
  set(files_paragraph NO)
  set(license_paragraph NO)
  foreach(paragraph ${paragraphs})
    if(paragraph MATCHES "^Files: \\*\n" AND paragraph MATCHES "\nCopyright: [0-9]+ [^\n]+\n"
       AND paragraph MATCHES "\nLicense: Apache-2\\.0\n?$")
      set(files_paragraph YES)
    endif()
    if(paragraph MATCHES "^License: Apache-2\\.0\n( [^\n]+\n)+ [^\n]+\n?$"
       AND paragraph MATCHES "/usr/share/common-licenses/Apache-2\\.0")
      set(license_paragraph YES)
    endif()
  endforeach()
  if(NOT files_paragraph OR NOT license_paragraph)
    message(FATAL_ERROR "${copyright} lacks a \"Files: *\" paragraph under Apache-2.0 "
                        "(${files_paragraph}) or the licence's own paragraph (${license_paragraph})")
  endif()
endfunction()
