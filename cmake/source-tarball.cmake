# The project's source tarball, contest-VERSION.tar.gz: the sources of a git
# checkout (its files, with the work not yet committed, not what git
# ignores), under a folder contest-VERSION/, without debian/, which is
# Debian's packaging of them: as a Debian source package's orig tarball it
# is these same bytes (contest_VERSION.orig.tar.gz). Each file and folder is
# root's, readable by all and writable by its owner alone, executable where
# the checkout's file is, and has the time the packages give their files
# (cmake/source-date.cmake), in the order of their names, packed by GNU tar
# and gzip -9n: two checkouts of the same sources, in any folder, at any
# time, by any user, under any umask, give the same bytes.
#   cmake [-DOUTPUT=FILE] -P cmake/source-tarball.cmake
# OUTPUT defaults to contest-VERSION.tar.gz in the current folder.
cmake_minimum_required(VERSION 3.25)

get_filename_component(source "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
file(STRINGS "${source}/CMakeLists.txt" declared REGEX "^project\\(contest VERSION [0-9.]+ ")
if(NOT declared MATCHES "VERSION ([0-9.]+) ")
  message(FATAL_ERROR "${source}/CMakeLists.txt declares no project(contest VERSION ...)")
endif()
set(version ${CMAKE_MATCH_1})
set(top contest-${version})
if(NOT DEFINED OUTPUT)
  set(OUTPUT ${top}.tar.gz)
endif()
get_filename_component(OUTPUT "${OUTPUT}" ABSOLUTE)

find_program(CONTEST_GIT git)
find_program(CONTEST_TAR NAMES gtar tar)
find_program(CONTEST_GZIP gzip)
if(NOT CONTEST_GIT OR NOT EXISTS "${source}/.git")
  message(FATAL_ERROR "The source tarball is made from a git checkout of the sources, with git")
endif()
if(CONTEST_TAR)
  execute_process(COMMAND ${CONTEST_TAR} --version OUTPUT_VARIABLE tar_version ERROR_QUIET)
endif()
if(NOT tar_version MATCHES "GNU tar" OR NOT CONTEST_GZIP)
  message(FATAL_ERROR "The source tarball is packed with GNU tar and gzip")
endif()

set(CPACK_CONTEST_SOURCE_DIR "${source}")
include(${source}/cmake/source-date.cmake)

# The checkout's files: those git has, and those it would, less those
# removed and those of debian/.
execute_process(COMMAND ${CONTEST_GIT} -c core.quotePath=false ls-files --cached --others --exclude-standard
  WORKING_DIRECTORY "${source}" RESULT_VARIABLE failed OUTPUT_VARIABLE listed ERROR_VARIABLE error)
if(failed)
  message(FATAL_ERROR "git ls-files failed (${failed}):\n${error}")
endif()
string(REGEX REPLACE "\n$" "" listed "${listed}")
string(REPLACE "\n" ";" listed "${listed}")
set(names .)
foreach(name IN LISTS listed)
  if(name MATCHES "^debian/" OR NOT EXISTS "${source}/${name}" OR IS_DIRECTORY "${source}/${name}")
    continue()
  endif()
  list(APPEND names "${name}")
  # and the folders it stands in, each an entry of its own
  get_filename_component(folder "${name}" DIRECTORY)
  while(folder)
    list(APPEND names "${folder}")
    get_filename_component(folder "${folder}" DIRECTORY)
  endwhile()
endforeach()
list(REMOVE_DUPLICATES names)
list(SORT names)

get_filename_component(work "${OUTPUT}" DIRECTORY)
set(list_file "${OUTPUT}.names")
list(JOIN names "\n" joined)
file(WRITE "${list_file}" "${joined}\n")
# "." becomes the top folder, every other name a name in it.
execute_process(
  COMMAND ${CONTEST_TAR} --create --format=ustar --owner=root:0 --group=root:0 --mtime=@$ENV{SOURCE_DATE_EPOCH}
          --mode=u+rw,go=u-w --transform=s,^,${top}/,\;s,/\\.$,, --no-recursion
          --file=- --directory=${source} --verbatim-files-from --files-from=${list_file}
  COMMAND ${CONTEST_GZIP} -9n
  OUTPUT_FILE "${OUTPUT}.part"
  RESULTS_VARIABLE failed ERROR_VARIABLE error)
file(REMOVE "${list_file}")
if(NOT failed STREQUAL "0;0")
  file(REMOVE "${OUTPUT}.part")
  message(FATAL_ERROR "Packing the sources failed (${failed}):\n${error}")
endif()
file(RENAME "${OUTPUT}.part" "${OUTPUT}")
message(STATUS "${OUTPUT}")
