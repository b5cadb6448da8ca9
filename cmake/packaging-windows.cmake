# Windows: a zip of the program and its README. Included from packaging.cmake.
install(TARGETS contest RUNTIME DESTINATION .)
install(FILES README.md DESTINATION .)
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_FILE_NAME contest-${PROJECT_VERSION}-windows-x86_64)
