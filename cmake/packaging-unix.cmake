# Linux and macOS: `cmake --install` and a tar.gz (the .deb is built from
# debian/). Included from packaging.cmake.

include(GNUInstallDirs)
find_program(GZIP gzip REQUIRED)

set(packed ${PROJECT_BINARY_DIR}/packaging)

install(TARGETS contest RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The manual page names the folder of the documentation: it is written as it
# is installed, for the prefix it is installed in (cmake/install-manual.cmake).
install(CODE "set(contest_manual_source \"${PROJECT_SOURCE_DIR}/docs/contest.1\")
  set(contest_manual_work \"${packed}/manual\")
  set(contest_gzip \"${GZIP}\")
  set(contest_mandir \"${CMAKE_INSTALL_MANDIR}\")
  set(contest_docdir \"${CMAKE_INSTALL_DOCDIR}\")")
install(SCRIPT cmake/install-manual.cmake)
# The .deb holds the licence in Debian's copyright file instead (debian/rules).
install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})

# What an operator or a packager reads: the operator's README
# (packaging/README.md, installed as README.md) and the pages on the input,
# date.txt and the streams; not the developers' README and pages (the
# build, the checks, the layout, the cost), nor the page on Windows, whose
# operators have the zip's guide. Their links lead to one another's
# compressed files (cmake/installed-doc.cmake). They are written at install
# time (cmake/install-docs.cmake): an install after a build of the program
# alone has them.
install(CODE "set(contest_source \"${PROJECT_SOURCE_DIR}\")
  set(contest_docs_work \"${packed}/docs\")
  set(contest_pages docs/input.md docs/date-file.md docs/streams.md)
  set(contest_gzip \"${GZIP}\")
  set(contest_docdir \"${CMAKE_INSTALL_DOCDIR}\")")
install(SCRIPT cmake/install-docs.cmake)

set(CPACK_GENERATOR TGZ)
string(TOLOWER ${CMAKE_SYSTEM_NAME} system)
set(CPACK_PACKAGE_FILE_NAME contest-${PROJECT_VERSION}-${system}-${CMAKE_SYSTEM_PROCESSOR})
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The .deb is Debian's own build of the sources, from debian/ with
# dpkg-buildpackage, not cpack's. The top entry of its changelog is for this
# release: its upstream version, the Debian version without its epoch and
# its Debian revision (1.0 of 1:1.0-1ubuntu1), is the project's, or that
# with a repack's or a pre-release's suffix (1.0+dfsg, 1.0~rc1). Whatever
# else a packager, a buildd or a derivative adds (1.0-1.1, 1.0-1+b1,
# 1.0-1~bpo12+1, 1.0-1+deb12u1) is theirs. The release's source tarball has
# no debian/, and builds without it.
if(EXISTS ${PROJECT_SOURCE_DIR}/debian)
  include(cmake/upstream-version.cmake)
  file(STRINGS ${PROJECT_SOURCE_DIR}/debian/changelog top LIMIT_COUNT 1)
  contest_upstream_version("${top}" upstream)
  if(upstream STREQUAL "")
    message(FATAL_ERROR "debian/changelog does not begin with an entry \"contest (VERSION) ...\"")
  endif()
  contest_is_release("${upstream}" ${PROJECT_VERSION} ours)
  if(NOT ours)
    message(FATAL_ERROR "The top entry of debian/changelog is for the upstream version "
      "${upstream}, not ${PROJECT_VERSION}: give it one for ${PROJECT_VERSION} at the top")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS debian/changelog)
endif()
