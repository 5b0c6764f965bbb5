# Resource libraries: a resource script compiled with windres and linked into
# a resource-only Windows DLL (no code, no entry point) by the PE linker of
# binutils-mingw-w64. No Windows compiler is needed: the host's C
# preprocessor reads the script, with the Windows headers of mingw-w64.

find_program(QMD_WINDRES x86_64-w64-mingw32-windres REQUIRED)
find_program(QMD_PE_LD x86_64-w64-mingw32-ld REQUIRED)
find_program(QMD_RC_CPP cpp REQUIRED)
find_path(QMD_WINDOWS_INCLUDE winresrc.h PATHS /usr/share/mingw-w64/include REQUIRED)

# Builds OUTPUT (a DLL) from SCRIPT; DEPENDS names the files the script
# includes (icons, bitmaps, headers). The target TARGET stands for it.
#   qmd_add_resource_dll(TARGET name SCRIPT file.rc OUTPUT path/QMD318UpdateRes.dll
#                        [DEPENDS file ...])
function(qmd_add_resource_dll)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "TARGET;SCRIPT;OUTPUT" "DEPENDS")
  if(NOT arg_TARGET OR NOT arg_SCRIPT OR NOT arg_OUTPUT)
    message(FATAL_ERROR "qmd_add_resource_dll: TARGET, SCRIPT and OUTPUT are required")
  endif()
  get_filename_component(script "${arg_SCRIPT}" ABSOLUTE)
  get_filename_component(script_dir "${script}" DIRECTORY)
  get_filename_component(output_dir "${arg_OUTPUT}" DIRECTORY)
  set(object "${CMAKE_CURRENT_BINARY_DIR}/${arg_TARGET}.res.o")
  add_custom_command(
    OUTPUT "${arg_OUTPUT}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${output_dir}"
    COMMAND ${QMD_WINDRES} --preprocessor=${QMD_RC_CPP}
            --preprocessor-arg=-DRC_INVOKED --preprocessor-arg=-D_WIN32
            --preprocessor-arg=-D_WIN64
            -I "${script_dir}" -I "${QMD_WINDOWS_INCLUDE}" -O coff -i "${script}" -o "${object}"
    COMMAND ${QMD_PE_LD} --dll -e 0 -s --no-insert-timestamp --subsystem windows
            -o "${arg_OUTPUT}" "${object}"
    DEPENDS "${script}" ${arg_DEPENDS}
    COMMENT "Resource library ${arg_OUTPUT}"
    VERBATIM)
  add_custom_target(${arg_TARGET} ALL DEPENDS "${arg_OUTPUT}")
endfunction()

# Generates OUTPUT, a C++ source that defines `std::span<const std::uint8_t>
# qmd::FUNCTION()` returning the bytes of FILE.
function(qmd_embed_file)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "FILE;OUTPUT;FUNCTION" "")
  add_custom_command(
    OUTPUT "${arg_OUTPUT}"
    COMMAND ${CMAKE_COMMAND} -DINPUT=${arg_FILE} -DOUTPUT=${arg_OUTPUT}
            -DFUNCTION=${arg_FUNCTION} -P ${QMD_SOURCE_ROOT}/resources/embed_file.cmake
    DEPENDS "${arg_FILE}" ${QMD_SOURCE_ROOT}/resources/embed_file.cmake
    COMMENT "Embedding ${arg_FILE}"
    VERBATIM)
endfunction()
