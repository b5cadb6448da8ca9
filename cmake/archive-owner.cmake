# Run by cpack after each generator (CPACK_POST_BUILD_SCRIPTS), over the
# packages it has just made (CPACK_PACKAGE_FILES). cpack of CMake before 4.3
# writes into a tar.gz the uid, gid, user and group names of whoever runs
# it, and into a zip the uid and gid, so that two packagers would get
# different bytes. Each is written again here with the same files, modes and
# time, in the order of their names: the tar.gz with GNU tar, every file
# root's (uid and gid 0), compressed with gzip -n; the zip with Info-ZIP's
# zip -X, which records no owner at all. Each file and folder is readable by
# all and writable by its owner alone, whatever the packager's umask, and
# the tar.gz has an entry for its top folder. Where those tools are missing the package is
# left as cpack made it, and this says so.

include(${CPACK_CONTEST_SOURCE_DIR}/cmake/source-date.cmake)
set(when $ENV{SOURCE_DATE_EPOCH})

find_program(CONTEST_TAR NAMES gtar tar)
find_program(CONTEST_GZIP gzip)
find_program(CONTEST_ZIP zip)
find_program(CONTEST_UNZIP unzip)
set(gnu_tar FALSE)
if(CONTEST_TAR)
  execute_process(COMMAND ${CONTEST_TAR} --version OUTPUT_VARIABLE tar_version ERROR_QUIET)
  if(tar_version MATCHES "GNU tar")
    set(gnu_tar TRUE)
  endif()
endif()

# run(WHAT COMMAND...): runs COMMAND, stopping cpack with its output if it
# fails.
function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE failed OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(failed)
    message(FATAL_ERROR "${what} failed (${failed}):\n${out}")
  endif()
endfunction()

# owner_writes_alone(FOLDER): undoes under FOLDER what the packager's umask
# did to the folders cpack made (rwxrwxr-x under 002, rwx------ under 077):
# each file and folder gives the group and others what it gives its owner,
# less the write.
function(owner_writes_alone folder)
  run("Giving the files under ${folder} their modes" chmod -R go=u,go-w ${folder})
endfunction()

# members(PACKAGE LIST OUT): the names of PACKAGE's files, as LIST prints
# them a line each, in the order of their bytes, in OUT.
function(members package list out)
  execute_process(COMMAND ${list} ${package}
    RESULT_VARIABLE failed OUTPUT_VARIABLE names ERROR_VARIABLE error)
  if(failed)
    message(FATAL_ERROR "Listing ${package} failed (${failed}):\n${error}")
  endif()
  string(REGEX REPLACE "\n$" "" names "${names}")
  string(REPLACE "\n" ";" names "${names}")
  list(SORT names)
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

foreach(package ${CPACK_PACKAGE_FILES})
  if(package MATCHES "\\.tar\\.gz$")
    if(NOT gnu_tar OR NOT CONTEST_GZIP)
      message(WARNING "${package} keeps the uid and gid of the user who ran cpack: "
        "writing it again with them 0 takes GNU tar and gzip")
      continue()
    endif()
    set(tool "${CONTEST_TAR};-tzf")
  elseif(package MATCHES "\\.zip$")
    if(NOT CONTEST_ZIP OR NOT CONTEST_UNZIP)
      message(WARNING "${package} keeps the uid and gid of the user who ran cpack: "
        "writing it again without them takes Info-ZIP's zip and unzip")
      continue()
    endif()
    set(tool "${CONTEST_UNZIP};-Z1")
  else()
    continue()
  endif()

  members(${package} "${tool}" names)
  if(package MATCHES "\\.tar\\.gz$")
    # cpack writes no entry for the folder that holds everything: one is
    # given here, so that it is unpacked with its mode, not the umask's.
    list(GET names 0 first)
    string(REGEX REPLACE "/.*" "/" top "${first}")
    if(NOT top IN_LIST names)
      list(PREPEND names "${top}")
    endif()
  endif()
  set(work ${package}.again)
  file(REMOVE_RECURSE ${work})
  file(MAKE_DIRECTORY ${work}/files)
  list(JOIN names "\n" listed)
  file(WRITE ${work}/names "${listed}\n")
  get_filename_component(again ${package} NAME)
  set(again ${work}/${again})
  if(package MATCHES "\\.tar\\.gz$")
    # -p: the modes as they stand in the archive, whatever the umask.
    run("Unpacking ${package}" ${CONTEST_TAR} -xpzf ${package} -C ${work}/files)
    owner_writes_alone(${work}/files)
    execute_process(
      COMMAND ${CONTEST_TAR} --create --format=ustar --owner=root:0 --group=root:0
              --mtime=@${when} --file=- --directory=${work}/files
              --no-recursion --verbatim-files-from --files-from=${work}/names
      COMMAND ${CONTEST_GZIP} -9n
      OUTPUT_FILE ${again}
      RESULTS_VARIABLE failed ERROR_VARIABLE error)
    if(NOT failed STREQUAL "0;0")
      message(FATAL_ERROR "Packing ${package} again failed (${failed}):\n${error}")
    endif()
  else()
    # A zip keeps each file's time as local time: UTC, whatever the
    # packager's zone. unzip gives each file its mode and the time cpack gave
    # it, the sources'; zip -X keeps no owner and no time but that.
    set(ENV{TZ} UTC0)
    run("Unpacking ${package}" ${CONTEST_UNZIP} -q ${package} -d ${work}/files)
    owner_writes_alone(${work}/files)
    execute_process(COMMAND ${CONTEST_ZIP} -q -X -9 ${again} -@
      WORKING_DIRECTORY ${work}/files INPUT_FILE ${work}/names
      RESULT_VARIABLE failed OUTPUT_VARIABLE error ERROR_VARIABLE error)
    if(failed)
      message(FATAL_ERROR "Packing ${package} again failed (${failed}):\n${error}")
    endif()
  endif()
  file(RENAME ${again} ${package})
  file(REMOVE_RECURSE ${work})
endforeach()
