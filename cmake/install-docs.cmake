# Installs the operator's documentation, compressed: each page written as it
# is installed (cmake/installed-doc.cmake), then gzip -9n, which keeps no
# name or time in the file, so that the same pages give the same bytes. It
# runs at install time, not at build time, so that an install after a build
# of the program alone has it all the same. Run by `cmake --install` and
# cpack, after install(CODE) has set the contest_* variables
# (cmake/packaging-unix.cmake): contest_source (the source folder),
# contest_docs_work (a folder of the build's), contest_pages (the pages
# beside the README, as they stand in the source), contest_gzip and
# contest_docdir.

if(IS_ABSOLUTE "${contest_docdir}")
  set(docdir "${contest_docdir}")
else()
  set(docdir "${CMAKE_INSTALL_PREFIX}/${contest_docdir}")
endif()
# The operator's README stands in packaging/ and is installed as README.md.
foreach(page packaging/README.md ${contest_pages})
  if(page STREQUAL "packaging/README.md")
    set(as README.md)
  else()
    set(as ${page})
  endif()
  set(copy ${contest_docs_work}/${as})
  execute_process(
    COMMAND ${CMAKE_COMMAND} -DSOURCE=${page} -DAS=${as} -DOUTPUT=${copy} "-DPAGES=${contest_pages}"
            -P ${contest_source}/cmake/installed-doc.cmake
    WORKING_DIRECTORY ${contest_source} COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND ${contest_gzip} -9nf ${copy} COMMAND_ERROR_IS_FATAL ANY)
  get_filename_component(folder "${as}" DIRECTORY)
  if(folder)
    set(folder "/${folder}")
  endif()
  file(INSTALL DESTINATION "${docdir}${folder}" TYPE FILE FILES ${copy}.gz)
endforeach()
