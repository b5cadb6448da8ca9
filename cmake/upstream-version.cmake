# contest_upstream_version(LINE OUT): the upstream version of the Debian
# version that LINE, the first line of a changelog entry ("contest (1:1.0-1)
# unstable; urgency=medium"), names: the version without its epoch and its
# Debian revision, 1.0 of 1:1.0-1ubuntu1. OUT is empty where LINE is no
# entry's first line.
function(contest_upstream_version line out)
  set(${out} "" PARENT_SCOPE)
  if(NOT line MATCHES "^contest \\(([^) ]+)\\) ")
    return()
  endif()
  string(REGEX REPLACE "^[0-9]+:" "" upstream "${CMAKE_MATCH_1}")
  string(REGEX REPLACE "-[^-]*$" "" upstream "${upstream}")
  set(${out} "${upstream}" PARENT_SCOPE)
endfunction()

# contest_is_release(UPSTREAM VERSION OUT): OUT is true where UPSTREAM is the
# release VERSION, alone or with a repack's or a pre-release's suffix
# (1.0+dfsg, 1.0~rc1).
function(contest_is_release upstream version out)
  string(REPLACE "." "\\." pattern "${version}")
  if(upstream MATCHES "^${pattern}([+~].*)?$")
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()
