# The changelog's top entry as packagers, buildds and derivatives write it
# for the release 1.0: each row a top line (up to its semicolon, which
# a list of CMake's cannot hold), the upstream version it names, and
# whether that is the release 1.0.
#   cmake -DSOURCE=SOURCE_FOLDER -P upstream_version_test.cmake
include(${SOURCE}/cmake/upstream-version.cmake)

set(rows
  "contest (1.0-1) unstable|1.0|yes"
  "contest (1.0-1.1) unstable|1.0|yes"  # dch --nmu
  "contest (1.0-1+b1) unstable|1.0|yes"  # dch --bin-nmu (binary-only=yes)
  "contest (1.0-1~bpo12+1) bookworm-backports|1.0|yes"
  "contest (1.0-1+deb12u1) bookworm|1.0|yes"
  "contest (1.0-1ubuntu1) noble|1.0|yes"
  "contest (2:1.0-1) unstable|1.0|yes"
  "contest (1.0+dfsg-1) unstable|1.0+dfsg|yes"
  "contest (1.0~rc1-1) experimental|1.0~rc1|yes"
  "contest (1.0) unstable|1.0|yes"  # native
  "contest (1.0+nmu1) unstable|1.0+nmu1|yes"  # native, NMU
  "contest (1.0.1-1) unstable|1.0.1|no"
  "contest (1.01-1) unstable|1.01|no"
  "contest (11.0-1) unstable|11.0|no"
  "contest (2.0-1) unstable|2.0|no"
  "other (1.0-1) unstable||no"
  "  * First release.||no")

set(faults)
foreach(row IN LISTS rows)
  string(REGEX MATCH "^([^|]*)\\|([^|]*)\\|(yes|no)$" fields "${row}")
  set(line "${CMAKE_MATCH_1}")
  set(want_upstream "${CMAKE_MATCH_2}")
  set(want_ours "${CMAKE_MATCH_3}")
  contest_upstream_version("${line}" upstream)
  set(ours no)
  if(NOT upstream STREQUAL "")
    contest_is_release("${upstream}" 1.0 is)
    if(is)
      set(ours yes)
    endif()
  endif()
  if(NOT upstream STREQUAL want_upstream)
    list(APPEND faults "\"${line}\": upstream version \"${upstream}\", not \"${want_upstream}\"")
  endif()
  if(NOT ours STREQUAL want_ours)
    list(APPEND faults "\"${line}\": for the release 1.0: ${ours}, not ${want_ours}")
  endif()
endforeach()
if(faults)
  list(JOIN faults "\n" said)
  message(FATAL_ERROR "${said}")
endif()
