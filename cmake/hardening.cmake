# The program built as distributions build theirs: a stack protector,
# checked string and memory functions, relocations read-only and bound at
# start, control-flow protection where the compiler has it; and nothing of
# the build's place or time in the program. Included from CMakeLists.txt:
# the hardening is a target of its own (contest_hardening), which the
# options every target takes (contest_options) hold, and which the plain C
# program the cost is measured against (bench/) is built with too.
#
# Where dpkg-buildflags exists, its flags are the hardening, as Debian's own
# package builds have it (all of its hardening features unless
# DEB_BUILD_MAINT_OPTIONS says otherwise). Where a packager passes flags of
# their own (CPPFLAGS, CXXFLAGS, LDFLAGS, as debhelper does or as
# `dpkg-buildflags --export` leaves them), those are used as they are, and
# the build type adds no optimisation to theirs. Elsewhere, and for
# MinGW-w64, the same features are asked of the compiler one by one.

include(CheckCXXCompilerFlag)
include(CheckLinkerFlag)

option(CONTEST_HARDENING "Build with the distribution's hardening flags" ON)

add_library(contest_hardening INTERFACE)
target_link_libraries(contest_options INTERFACE contest_hardening)

# CMake takes CXXFLAGS and LDFLAGS from the environment of the first
# configure step, but not CPPFLAGS, where a packager's -D_FORTIFY_SOURCE=2
# stands: it is taken here the same way, for every target, each flag once
# (debhelper hands CPPFLAGS over in CXXFLAGS as well).
set(CONTEST_CPPFLAGS "$ENV{CPPFLAGS}" CACHE STRING
    "The preprocessor's flags (CPPFLAGS of the first configure step)")
separate_arguments(contest_cppflags UNIX_COMMAND "${CONTEST_CPPFLAGS}")
separate_arguments(contest_cxxflags UNIX_COMMAND "${CMAKE_CXX_FLAGS}")
foreach(flag IN LISTS contest_cppflags)
  if(NOT flag IN_LIST contest_cxxflags)
    add_compile_options(${flag})
  endif()
endforeach()

# Whether a packager gave flags of their own, before this file adds any.
set(contest_own_flags "${CMAKE_CXX_FLAGS}${CMAKE_EXE_LINKER_FLAGS}${CONTEST_CPPFLAGS}")

# Where the packager's flags name an optimisation level (dpkg-buildflags'
# -O2, or -O0 under DEB_BUILD_OPTIONS=noopt), that is the level: the build
# type, the presets' Release (-O3, and its optimisation at link time) or any
# other, adds no -O, no -g and no -flto of its own after it. Where they name
# none, the build type's stand.
# contest_packager_level(LANG): so for the language LANG (CXX; C, once
# enabled), whose packager's flags are CMAKE_<LANG>_FLAGS.
macro(contest_packager_level lang)
  separate_arguments(contest_flags_given UNIX_COMMAND "${CMAKE_${lang}_FLAGS}")
  if(contest_flags_given MATCHES "(^|;)-O")
    set(CMAKE_INTERPROCEDURAL_OPTIMIZATION_RELEASE OFF)
    foreach(config DEBUG RELEASE RELWITHDEBINFO MINSIZEREL)
      separate_arguments(flags UNIX_COMMAND "${CMAKE_${lang}_FLAGS_${config}}")
      list(FILTER flags EXCLUDE REGEX "^-(O.*|g.*)$")
      list(JOIN flags " " flags)
      set(CMAKE_${lang}_FLAGS_${config} "${flags}")
    endforeach()
  endif()
endmacro()
contest_packager_level(CXX)

# harden_if_supported(KIND FLAG...): adds each FLAG the toolchain accepts,
# to the hardening's compile (COMPILE) or link (LINK) options.
function(harden_if_supported kind)
  foreach(flag ${ARGN})
    string(MAKE_C_IDENTIFIER "contest_has${flag}" known)
    if(kind STREQUAL "COMPILE")
      check_cxx_compiler_flag(${flag} ${known})
      if(${known})
        target_compile_options(contest_hardening INTERFACE ${flag})
      endif()
    else()
      check_linker_flag(CXX ${flag} ${known})
      if(${known})
        target_link_options(contest_hardening INTERFACE ${flag})
      endif()
    endif()
  endforeach()
endfunction()

# dpkg_flags(NAME OUT): what dpkg-buildflags gives for NAME, as a list.
function(dpkg_flags name out)
  set(env)
  if(NOT DEFINED ENV{DEB_BUILD_MAINT_OPTIONS})
    set(env ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all)
  endif()
  # Run in the source folder: its path is mapped to "." in what the
  # compiler records (-ffile-prefix-map).
  execute_process(COMMAND ${env} ${DPKG_BUILDFLAGS} --get ${name}
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  separate_arguments(flags UNIX_COMMAND "${flags}")
  # Optimisation and debugging information are the build type's to say.
  list(FILTER flags EXCLUDE REGEX "^-(O.*|g)$")
  set(${out} ${flags} PARENT_SCOPE)
endfunction()

if(CONTEST_HARDENING AND NOT MSVC)
  find_program(DPKG_BUILDFLAGS dpkg-buildflags)
  if(MINGW)
    # Windows: the stack protector (MinGW-w64 links its runtime, libssp,
    # statically with the program), an image that may be loaded anywhere in
    # the 64-bit address space and data that is never run.
    harden_if_supported(COMPILE -fstack-protector-strong
      "-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.")
    harden_if_supported(LINK -fstack-protector-strong
      -Wl,--dynamicbase -Wl,--nxcompat -Wl,--high-entropy-va)
  elseif(contest_own_flags STREQUAL "")
    if(DPKG_BUILDFLAGS AND NOT CMAKE_CROSSCOMPILING)
      dpkg_flags(CPPFLAGS cppflags)
      dpkg_flags(CXXFLAGS cxxflags)
      dpkg_flags(LDFLAGS ldflags)
      target_compile_options(contest_hardening INTERFACE ${cppflags} ${cxxflags})
      target_link_options(contest_hardening INTERFACE ${ldflags})
    else()
      # The checked functions need optimisation, which every build type but
      # Debug has.
      target_compile_options(contest_hardening INTERFACE
        $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>)
      harden_if_supported(COMPILE -fstack-protector-strong
        "-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.")
      harden_if_supported(LINK -Wl,-z,relro -Wl,-z,now)
    endif()
    # What Debian's defaults leave out here, where the compiler has it.
    harden_if_supported(COMPILE -fstack-clash-protection -fcf-protection)
  endif()
endif()

if(MINGW)
  # No time stamp in the program's headers: two builds of the same sources
  # give the same contest.exe.
  target_link_options(contest_options INTERFACE -Wl,--no-insert-timestamp)
endif()

# The compilers' names and versions (.comment) are nothing the program
# needs: taken out of it as Debian's packages take them out.
function(contest_strip_comment target)
  if(CMAKE_EXECUTABLE_FORMAT STREQUAL "ELF" AND CMAKE_OBJCOPY)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_OBJCOPY} --remove-section=.comment $<TARGET_FILE:${target}>
      VERBATIM)
  endif()
endfunction()
