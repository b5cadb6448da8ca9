# Installs the manual page, compressed, naming the folder where the
# documentation is installed with it: under the prefix of this install, or,
# in a package that unpacks anywhere (the tar.gz), under the folder it is
# unpacked into. The page in the source names the default prefix's folder.
# Run by `cmake --install` and cpack, after install(CODE) has set the
# contest_* variables (cmake/packaging-unix.cmake).

set(default_folder /usr/local/share/doc/contest/)
file(READ ${contest_manual_source} page)
string(FIND "${page}" ".IR ${default_folder} :\n" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${contest_manual_source} does not name ${default_folder} in a line of its own")
endif()
# roff_word(TEXT OUT): a folder as one argument of a macro, shown as it is:
# a backslash and a hyphen escaped, and quoted where it holds a space, so
# that "/home/a b/.local" is not taken for two words and shown run
# together.
function(roff_word text out)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  if(text MATCHES " ")
    set(text "\"${text}\"")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

if(DEFINED ENV{CONTEST_RELOCATABLE_PACKAGE})
  roff_word("${contest_docdir}/" folder)
  set(place ".I ${folder}\nin the folder the package was unpacked into:\n")
elseif(IS_ABSOLUTE "${contest_docdir}")
  roff_word("${contest_docdir}/" folder)
  set(place ".IR ${folder} :\n")
else()
  roff_word("${CMAKE_INSTALL_PREFIX}/${contest_docdir}/" folder)
  set(place ".IR ${folder} :\n")
endif()
string(REPLACE ".IR ${default_folder} :\n" "${place}" page "${page}")

file(MAKE_DIRECTORY ${contest_manual_work})
file(WRITE ${contest_manual_work}/contest.1 "${page}")
# -n: no name or time in the file, so that the same page gives the same bytes.
execute_process(COMMAND ${contest_gzip} -9nf ${contest_manual_work}/contest.1 COMMAND_ERROR_IS_FATAL ANY)
if(IS_ABSOLUTE "${contest_mandir}")
  set(mandir "${contest_mandir}/man1")
else()
  set(mandir "${CMAKE_INSTALL_PREFIX}/${contest_mandir}/man1")
endif()
file(INSTALL DESTINATION "${mandir}" TYPE FILE FILES ${contest_manual_work}/contest.1.gz)
