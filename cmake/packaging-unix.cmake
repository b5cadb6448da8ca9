# Linux and macOS: `cmake --install`, a tar.gz and, where dpkg-deb is
# present, a .deb. Included from packaging.cmake.

include(GNUInstallDirs)
find_program(GZIP gzip REQUIRED)

set(packed ${PROJECT_BINARY_DIR}/packaging)
set(contest_compressed)

# Compresses source to packed/NAME.gz at build time, as Debian wants its
# manual pages and documentation: -n keeps no name or time in the file, so
# that the same source always gives the same bytes.
function(compress source name)
  set(copy ${packed}/${name})
  add_custom_command(OUTPUT ${copy}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${copy}
    COMMAND ${GZIP} -9nf ${copy}
    DEPENDS ${source}
    COMMENT "Compressing ${name}"
    VERBATIM)
  set(contest_compressed ${contest_compressed} ${copy}.gz PARENT_SCOPE)
endfunction()

# What an operator or a packager reads: this README and the pages on the
# input, date.txt, the streams and Windows; not the developers' pages (the
# checks, the layout, the cost, building). Their links lead to one another's
# compressed files (cmake/installed-doc.cmake).
set(contest_pages README.md docs/input.md docs/date-file.md docs/streams.md docs/windows.md)
foreach(page ${contest_pages})
  set(copy ${packed}/${page})
  add_custom_command(OUTPUT ${copy}.gz
    COMMAND ${CMAKE_COMMAND} -DSOURCE=${page} -DOUTPUT=${copy} "-DPAGES=${contest_pages}"
            -P ${PROJECT_SOURCE_DIR}/cmake/installed-doc.cmake
    COMMAND ${GZIP} -9nf ${copy}
    DEPENDS ${page} ${PROJECT_SOURCE_DIR}/cmake/installed-doc.cmake
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    COMMENT "Compressing ${page} as it is installed"
    VERBATIM)
  list(APPEND contest_compressed ${copy}.gz)
  get_filename_component(folder ${page} DIRECTORY)
  install(FILES ${copy}.gz DESTINATION ${CMAKE_INSTALL_DOCDIR}/${folder})
endforeach()

install(TARGETS contest RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The manual page names the folder of the documentation: it is written as it
# is installed, for the prefix it is installed in (cmake/install-manual.cmake).
install(CODE "set(contest_manual_source \"${PROJECT_SOURCE_DIR}/docs/contest.1\")
  set(contest_manual_work \"${packed}/manual\")
  set(contest_gzip \"${GZIP}\")
  set(contest_mandir \"${CMAKE_INSTALL_MANDIR}\")
  set(contest_docdir \"${CMAKE_INSTALL_DOCDIR}\")")
install(SCRIPT cmake/install-manual.cmake)
# The .deb holds the licence in Debian's copyright file instead.
install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT licence)

set(CPACK_GENERATOR TGZ)
string(TOLOWER ${CMAKE_SYSTEM_NAME} system)
set(CPACK_PACKAGE_FILE_NAME contest-${PROJECT_VERSION}-${system}-${CMAKE_SYSTEM_PROCESSOR})
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

find_program(DPKG_DEB dpkg-deb)
if(DPKG_DEB AND CMAKE_SYSTEM_NAME STREQUAL "Linux")
  # The top entry of the changelog names the version the .deb gets.
  set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
  set(deb_version ${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE})
  file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/debian/changelog top LIMIT_COUNT 1)
  if(NOT top MATCHES "^contest \\(${deb_version}\\) ")
    message(FATAL_ERROR "The top entry of packaging/debian/changelog is not for "
      "${deb_version}: give it one at the top")
  endif()
  # The top entry is signed by whoever maintains this package; the file in
  # the tree is signed as a local build, and parses as it stands.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS packaging/debian/changelog)
  file(READ packaging/debian/changelog changelog)
  string(FIND "${changelog}" "\n -- " trailer)
  string(SUBSTRING "${changelog}" 0 ${trailer} head)
  string(SUBSTRING "${changelog}" ${trailer} -1 tail)
  string(FIND "${tail}" "  " date)
  string(SUBSTRING "${tail}" ${date} -1 tail)
  file(CONFIGURE OUTPUT ${packed}/changelog.Debian
    CONTENT "${head}\n -- ${CONTEST_PACKAGE_MAINTAINER}${tail}")
  compress(${packed}/changelog.Debian changelog.Debian)

  # Debian's copyright file holds the licence's text whole, each line
  # indented by a space and an empty line written as " .".
  string(FIND "${licence}" "Permission is hereby granted" start)
  string(SUBSTRING "${licence}" ${start} -1 contest_licence_text)
  string(STRIP "${contest_licence_text}" contest_licence_text)
  string(REPLACE "\n\n" "\n.\n" contest_licence_text "${contest_licence_text}")
  string(REPLACE "\n" "\n " contest_licence_text " ${contest_licence_text}")
  configure_file(packaging/debian/copyright.in ${packed}/copyright @ONLY)

  # Only in the .deb, and installed by `cmake --install` only when asked for.
  install(FILES ${packed}/copyright ${packed}/changelog.Debian.gz
    DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT debian EXCLUDE_FROM_ALL)
  install(FILES packaging/debian/lintian-overrides RENAME contest
    DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides COMPONENT debian EXCLUDE_FROM_ALL)

  list(APPEND CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CONTEST_PACKAGE_MAINTAINER}")
  # After the summary, as its long description.
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "contest takes the person who keeps the scores through one singing contest
at the console: the numbers and names of three contestants, ten judges'
scores for each, a ranking by trimmed average (the total less one highest
and one lowest score, divided by 8), one query by number, one more
contestant, and the file date.txt with every number and name.

The menu accepts its seven operations only in order, each once. The
dialogue is in Simplified Chinese, in UTF-8. date.txt is replaced whole:
it holds either its earlier content or all of the new.")
  # The program links the C library alone: let dpkg name that dependency.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()

add_custom_target(contest_packaged_docs ALL DEPENDS ${contest_compressed})
