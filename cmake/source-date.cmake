# The time every package gives its files: SOURCE_DATE_EPOCH where it is set,
# else the last commit's time, else (in sources with no history, such as an
# unpacked Debian source package) the date of the changelog's top entry,
# else (the release's source tarball unpacked, which has no debian/) the
# time of CMakeLists.txt, which the source tarball gives every file. So the
# packages carry no time of the build: two builds of the same sources give
# the same bytes. Included from cpack-generators.cmake, as cpack starts
# each one, with CPACK_CONTEST_SOURCE_DIR the source folder.

# contest_changelog_time(FILE OUT): the seconds since 1970 of the date in
# the trailer line of FILE's top entry (" -- Name <mail>  Tue, 22 Dec 2026
# 12:00:00 +0000").
function(contest_changelog_time file out)
  file(STRINGS ${file} trailer REGEX "^ -- " LIMIT_COUNT 1)
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  if(NOT trailer MATCHES ", ([0-9]+) ([A-Z][a-z][a-z]) ([0-9]+) ([0-9]+):([0-9]+):([0-9]+) ([-+])([0-9][0-9])([0-9][0-9])$")
    message(FATAL_ERROR "${file}: no date in the top entry's trailer line")
  endif()
  set(day ${CMAKE_MATCH_1})
  list(FIND months ${CMAKE_MATCH_2} month)
  math(EXPR month "${month} + 1")
  set(year ${CMAKE_MATCH_3})
  math(EXPR clock "${CMAKE_MATCH_4} * 3600 + ${CMAKE_MATCH_5} * 60 + ${CMAKE_MATCH_6}")
  math(EXPR offset "${CMAKE_MATCH_7}(${CMAKE_MATCH_8} * 3600 + ${CMAKE_MATCH_9} * 60)")
  # Days since 1970-01-01 of a date in the Gregorian calendar, counting
  # years from March so that a leap day ends its year.
  if(month LESS_EQUAL 2)
    math(EXPR year "${year} - 1")
  endif()
  math(EXPR era "${year} / 400")
  math(EXPR year_of_era "${year} - ${era} * 400")
  if(month GREATER 2)
    math(EXPR shifted "${month} - 3")
  else()
    math(EXPR shifted "${month} + 9")
  endif()
  math(EXPR day_of_year "(153 * ${shifted} + 2) / 5 + ${day} - 1")
  math(EXPR day_of_era "${year_of_era} * 365 + ${year_of_era} / 4 - ${year_of_era} / 100 + ${day_of_year}")
  math(EXPR days "${era} * 146097 + ${day_of_era} - 719468")
  math(EXPR seconds "${days} * 86400 + ${clock} - ${offset}")
  set(${out} ${seconds} PARENT_SCOPE)
endfunction()

if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  find_program(GIT git)
  set(when)
  if(GIT AND EXISTS ${CPACK_CONTEST_SOURCE_DIR}/.git)
    execute_process(COMMAND ${GIT} -C ${CPACK_CONTEST_SOURCE_DIR} log -1 --format=%ct
      OUTPUT_VARIABLE when OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
  if(NOT when MATCHES "^[0-9]+$" AND EXISTS ${CPACK_CONTEST_SOURCE_DIR}/debian/changelog)
    contest_changelog_time(${CPACK_CONTEST_SOURCE_DIR}/debian/changelog when)
  endif()
  if(NOT when MATCHES "^[0-9]+$")
    file(TIMESTAMP ${CPACK_CONTEST_SOURCE_DIR}/CMakeLists.txt when "%s" UTC)
  endif()
  set(ENV{SOURCE_DATE_EPOCH} ${when})
elseif(NOT "$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
  message(FATAL_ERROR "SOURCE_DATE_EPOCH is \"$ENV{SOURCE_DATE_EPOCH}\": it must be a count of seconds, or unset")
endif()
