# Read by cpack once for each generator it runs: every package gives its
# files the sources' time, not the build's, and, unpacked anywhere, its
# manual page says where its documentation is in the package's folder
# (cmake/install-manual.cmake).
include(${CPACK_CONTEST_SOURCE_DIR}/cmake/source-date.cmake)
set(ENV{CONTEST_RELOCATABLE_PACKAGE} 1)
