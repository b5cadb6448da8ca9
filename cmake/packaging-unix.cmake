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

# Every page of docs/, as the installed README's links expect them.
file(GLOB docs RELATIVE ${PROJECT_SOURCE_DIR}/docs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/*.md)
compress(${PROJECT_SOURCE_DIR}/docs/contest.1 contest.1)
compress(${PROJECT_SOURCE_DIR}/README.md README.md)
foreach(doc ${docs})
  compress(${PROJECT_SOURCE_DIR}/docs/${doc} docs/${doc})
endforeach()

install(TARGETS contest RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${packed}/contest.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${packed}/README.md.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
list(TRANSFORM docs APPEND .gz)
list(TRANSFORM docs PREPEND ${packed}/docs/)
install(FILES ${docs} DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)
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
  configure_file(packaging/debian/changelog ${packed}/changelog.Debian @ONLY)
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
  # cpack reads this once for each generator: the .deb takes the default
  # component and Debian's own files, the tar.gz everything `cmake --install`
  # installs.
  set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/cpack-generators.cmake)
endif()

add_custom_target(contest_packaged_docs ALL DEPENDS ${contest_compressed})
