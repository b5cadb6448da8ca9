# Windows: a zip that unpacks into the folder the user chooses, with the
# program, the operator's guide in Simplified Chinese and the licence side
# by side, and a program that tells Explorer what it is. Included from
# packaging.cmake.

# The version resource, from the project's version: FILEVERSION wants four
# numbers.
enable_language(RC)
set(contest_version_numbers)
foreach(part MAJOR MINOR PATCH TWEAK)
  set(number ${PROJECT_VERSION_${part}})
  if(number STREQUAL "")
    set(number 0)
  endif()
  list(APPEND contest_version_numbers ${number})
endforeach()
list(JOIN contest_version_numbers "," contest_version_numbers)
configure_file(app/version.rc.in ${PROJECT_BINARY_DIR}/version.rc @ONLY)
target_sources(contest PRIVATE ${PROJECT_BINARY_DIR}/version.rc)

# The application manifest: the user's own rights, the Windows versions it
# runs on as themselves, long paths. MSVC's linker embeds a manifest of its
# own, and merges this one into it; elsewhere the resource compiler embeds
# it as the program's manifest resource (1, RT_MANIFEST).
set(manifest ${PROJECT_SOURCE_DIR}/packaging/windows/contest.exe.manifest)
if(MSVC)
  target_sources(contest PRIVATE ${manifest})
else()
  file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/manifest.rc
    CONTENT "1 24 \"${manifest}\"\n")
  target_sources(contest PRIVATE ${PROJECT_BINARY_DIR}/manifest.rc)
  set_property(SOURCE ${PROJECT_BINARY_DIR}/manifest.rc APPEND PROPERTY OBJECT_DEPENDS ${manifest})
endif()

# Text files for Notepad of any Windows: Windows line ends, and the guide in
# UTF-8 with a byte order mark, which Notepad takes for UTF-8 whatever the
# system's code page. The sources keep line feeds.
set(windows_text ${PROJECT_BINARY_DIR}/windows)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS packaging/windows/README.txt)
file(READ packaging/windows/README.txt guide)
string(CONFIGURE "${guide}" guide @ONLY)
string(REPLACE "\n" "\r\n" guide "${guide}")
string(ASCII 239 187 191 byte_order_mark)
file(WRITE ${windows_text}/README.txt "${byte_order_mark}${guide}")
configure_file(LICENSE ${windows_text}/LICENSE.txt @ONLY NEWLINE_STYLE CRLF)

# The release program is stripped as it is linked, so that the zip holds the
# very file the build made and its tests ran: stripping it again would give
# its headers a time stamp.
if(MINGW)
  target_link_options(contest PRIVATE $<$<CONFIG:Release,MinSizeRel>:-s>)
  set(CPACK_STRIP_FILES OFF)
endif()
install(TARGETS contest RUNTIME DESTINATION .)
install(FILES ${windows_text}/README.txt ${windows_text}/LICENSE.txt DESTINATION .)
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_FILE_NAME contest-${PROJECT_VERSION}-windows-x86_64)
# The files themselves, with no folder around them: they land in the folder
# the user unpacks into, as `Expand-Archive ... C:\contest` expects.
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
