# A page of the documentation as it is installed, compressed beside the
# others: each link to an installed page leads to its compressed file; a
# link to a page that is not installed (the developers' pages) keeps its
# text only, and an item of a list that begins with such a link is left out.
#   cmake -DSOURCE=docs/x.md -DAS=docs/x.md -DOUTPUT=FILE -DPAGES="docs/x.md;..." -P installed-doc.cmake
# SOURCE and PAGES are relative to the source folder, the working folder;
# AS is the page's place among the installed ones (packaging/README.md is
# installed as README.md), each of PAGES installed where it stands.
cmake_minimum_required(VERSION 3.25)

get_filename_component(here "${SOURCE}" DIRECTORY)
get_filename_component(there "${AS}" DIRECTORY)
file(READ "${SOURCE}" text)
string(REGEX MATCHALL "\\[[^]\n]*\\]\\([^)\n]*\\)" links "${text}")
list(REMOVE_DUPLICATES links)
foreach(link IN LISTS links)
  string(REGEX MATCH "^\\[(.*)\\]\\(([^)#]*)(#.*)?\\)$" parts "${link}")
  set(label "${CMAKE_MATCH_1}")
  set(target "${CMAKE_MATCH_2}")
  set(anchor "${CMAKE_MATCH_3}")
  if(target STREQUAL "" OR target MATCHES "^[a-z]+:")
    continue()  # within the page, or another site
  endif()
  if(here)
    set(page "${here}/${target}")
  else()
    set(page "${target}")
  endif()
  cmake_path(NORMAL_PATH page)
  if(page IN_LIST PAGES)
    file(RELATIVE_PATH target "/${there}" "/${page}")
    string(REPLACE "${link}" "[${label}](${target}.gz${anchor})" text "${text}")
  else()
    string(REGEX REPLACE "([][.()*+?^$|\\\\])" "\\\\\\1" pattern "${link}")
    # An item that names the page, with the lines that go on from it.
    string(REGEX REPLACE "\n- ${pattern}[^\n]*(\n  [^\n]*)*" "" text "${text}")
    string(REPLACE "${link}" "${label}" text "${text}")
  endif()
endforeach()
file(WRITE "${OUTPUT}" "${text}")
