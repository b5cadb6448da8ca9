# Where each system installs the program, and the packages made of it.
#
# Windows users unpack a zip into a folder of their choosing and find the
# program, a guide for the operator and the licence side by side. Elsewhere
# the program goes where PATH finds it, its manual page where man finds it,
# and the documentation, compressed, where packages keep theirs. The .deb
# is built from debian/ by dpkg-buildpackage, with these install rules.

# The licence's copyright line, for the Windows version resource.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
if(NOT licence MATCHES "Copyright \\(c\\) ([^\n]+)")
  message(FATAL_ERROR "LICENSE has no line \"Copyright (c) YEAR HOLDER\"")
endif()
set(contest_copyright "${CMAKE_MATCH_1}")

set(CPACK_PACKAGE_NAME contest)
set(CPACK_PACKAGE_VENDOR "The contest authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Runs one singing contest on the console: ${CONTEST_SIZE_WORDS}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
# Release binaries carry no symbols, whichever way they are installed.
set(CPACK_STRIP_FILES ON)
# cpack reads this once for each generator: the time the packages give
# their files.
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
