# Where each system installs the program, and the packages made of it.
#
# Windows users unpack a zip into a folder of their choosing and find the
# program, a guide for the operator and the licence side by side. Elsewhere
# the program goes where PATH finds it, its manual page where man finds it,
# and the documentation, compressed, where packages keep theirs; the .deb
# carries what Debian asks of a package besides.

# Who maintains the packages. A distribution or a packager names
# themselves; the default says that the package is a local build, that no
# one answers for (".invalid" is a top-level domain that never exists).
set(contest_local_build "Local build without a maintainer <local-build@contest.invalid>")
set(CONTEST_PACKAGE_MAINTAINER "${contest_local_build}" CACHE STRING
    "Who maintains the packages, as a name and a mail address")
if(CONTEST_PACKAGE_MAINTAINER STREQUAL contest_local_build)
  message(STATUS "The packages' maintainer is \"${contest_local_build}\": "
    "a packager sets CONTEST_PACKAGE_MAINTAINER")
endif()

# The licence's copyright line, for the version resource and the .deb.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
if(NOT licence MATCHES "Copyright \\(c\\) ([^\n]+)")
  message(FATAL_ERROR "LICENSE has no line \"Copyright (c) YEAR HOLDER\"")
endif()
set(contest_copyright "${CMAKE_MATCH_1}")

set(CPACK_PACKAGE_NAME contest)
set(CPACK_PACKAGE_VENDOR "The contest authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Runs one singing contest on the console: three contestants, ten judges")
set(CPACK_PACKAGE_CONTACT "${CONTEST_PACKAGE_MAINTAINER}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
# Release binaries carry no symbols, whichever way they are installed.
set(CPACK_STRIP_FILES ON)
# cpack reads this once for each generator: the time the packages give
# their files, and for the .deb what goes in it.
set(CPACK_CONTEST_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/cpack-generators.cmake)
# And after each, the tar.gz and the zip written again as no packager's.
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/archive-owner.cmake)

if(WIN32)
  include(cmake/packaging-windows.cmake)
else()
  include(cmake/packaging-unix.cmake)
endif()

include(CPack)
