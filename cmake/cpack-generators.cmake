# Read by cpack once for each generator it runs. The .deb holds the
# program's files and Debian's own (the copyright file, which carries the
# licence, the changelog and the lintian overrides); every other package
# holds what `cmake --install` installs, the licence among it.
if(CPACK_GENERATOR STREQUAL "DEB")
  list(GET CPACK_INSTALL_CMAKE_PROJECTS 0 build)
  set(CPACK_INSTALL_CMAKE_PROJECTS "${build};contest;Unspecified;/;${build};contest;debian;/")
endif()
