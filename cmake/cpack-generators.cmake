# Read by cpack once for each generator it runs. The .deb holds the
# program's files and Debian's own (the copyright file, which carries the
# licence, the changelog and the lintian overrides); every other package
# holds what `cmake --install` installs, the licence among it. Every one
# gives its files the sources' time, not the build's.
include(${CPACK_CONTEST_SOURCE_DIR}/cmake/source-date.cmake)

if(CPACK_GENERATOR STREQUAL "DEB")
  unset(ENV{CONTEST_RELOCATABLE_PACKAGE})
  list(GET CPACK_INSTALL_CMAKE_PROJECTS 0 build)
  set(CPACK_INSTALL_CMAKE_PROJECTS "${build};contest;Unspecified;/;${build};contest;debian;/")
else()
  # Unpacked anywhere: the manual page says where its documentation is in
  # the package's folder (cmake/install-manual.cmake).
  set(ENV{CONTEST_RELOCATABLE_PACKAGE} 1)
endif()
