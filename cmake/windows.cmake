# Settings for the Windows build (see cmake/mingw-w64-x86_64.cmake).

# Wide (UTF-16) Windows calls everywhere; Windows 7 and later.
add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)

# The emulated logger lives on Linux pseudo-terminals; here the core, the
# terminal program and the Win32 dialog (app/win32), never the Qt one.
if(QMD_BUILD_APP)
  message(STATUS "Windows: the dialog is the Win32 one (app/win32); no Qt for Windows here")
  set(QMD_BUILD_APP OFF CACHE BOOL "Build the Qt dialog (qmd318-updater)" FORCE)
endif()
set(QMD_BUILD_BENCH OFF CACHE BOOL "Build the benchmarks" FORCE)

enable_language(RC)

# The version resource of both programs, with the project's version.
set(QMD_WINDOWS_GENERATED ${CMAKE_BINARY_DIR}/generated)
configure_file(${CMAKE_CURRENT_LIST_DIR}/windows_version.rc.in
               ${QMD_WINDOWS_GENERATED}/windows_version.rc @ONLY)

# `cpack` in the build folder (scripts/windows_zip.sh): a ZIP of the Windows
# programs. Everything lies in one folder named with the version, so that
# "Extract All" in a Downloads folder makes that one folder and nothing else.
set(QMD_ZIP_DIR qmd318-updater-${PROJECT_VERSION})
# README.txt and the copyright with the CR LF line ends Notepad has always shown.
configure_file(${CMAKE_CURRENT_LIST_DIR}/windows_readme.txt ${QMD_WINDOWS_GENERATED}/README.txt
               @ONLY NEWLINE_STYLE CRLF)
configure_file(${QMD_SOURCE_ROOT}/packaging/linux/copyright ${QMD_WINDOWS_GENERATED}/COPYRIGHT.txt
               @ONLY NEWLINE_STYLE CRLF)
install(FILES ${QMD_WINDOWS_GENERATED}/README.txt ${QMD_WINDOWS_GENERATED}/COPYRIGHT.txt
        DESTINATION ${QMD_ZIP_DIR})
# The formats of --report and --trace, for the programs that read them, and
# how a line collects every bench's records (a Windows bench: its report file).
install(FILES ${QMD_SOURCE_ROOT}/docs/report-format.md ${QMD_SOURCE_ROOT}/docs/report-schema.json
              ${QMD_SOURCE_ROOT}/docs/trace-format.md ${QMD_SOURCE_ROOT}/docs/journal.md
        DESTINATION ${QMD_ZIP_DIR}/docs)
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME qmd318-updater)
set(CPACK_PACKAGE_FILE_NAME "${QMD_ZIP_DIR}-windows-x86_64")
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_STRIP_FILES ON)
include(CPack)

# GCC 12 warns falsely about std::string's operator+ at -O2 (GCC bug 105329).
add_compile_options(-Wno-restrict)
