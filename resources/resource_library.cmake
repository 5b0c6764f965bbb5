# Helpers that compile resources into a program or into a resource library.
# Resource files are named <kind>_<number>.<ext>, kind one of layout, icon,
# bitmap, text (layout_102.ui, icon_128.ico, bitmap_129.bmp, text_1000.txt).

# Sets `out_var` to the entries "kind;number;path;..." of the resource files in
# `dir`. New files are picked up at the next build without touching CMake.
function(qmd_collect_resource_files dir out_var)
  file(GLOB files CONFIGURE_DEPENDS "${dir}/*")
  list(SORT files)
  set(entries "")
  foreach(path IN LISTS files)
    get_filename_component(name "${path}" NAME)
    if(name MATCHES "^(layout|icon|bitmap|text)_([0-9]+)\\.[A-Za-z0-9]+$")
      if(CMAKE_MATCH_2 GREATER 65535)
        message(WARNING "${path}: resource number above 65535, left out")
      else()
        list(APPEND entries ${CMAKE_MATCH_1} ${CMAKE_MATCH_2} "${path}")
      endif()
    endif()
  endforeach()
  set(${out_var} "${entries}" PARENT_SCOPE)
endfunction()

# Generates `OUTPUT`, a C++ source defining qmd::<FUNCTION>() that returns the
# table of the files in ENTRIES (kind number path ...).
function(qmd_embed_resources)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "OUTPUT;FUNCTION" "ENTRIES")
  set(manifest "${arg_OUTPUT}.manifest")
  set(lines "")
  set(files "")
  set(rest ${arg_ENTRIES})
  list(LENGTH rest count)
  while(count GREATER 0)
    list(POP_FRONT rest kind number path)
    list(LENGTH rest count)
    if(NOT kind MATCHES "^(layout|icon|bitmap|text)$" OR NOT number MATCHES "^[0-9]+$" OR number GREATER 65535)
      message(FATAL_ERROR "qmd_embed_resources: bad entry '${kind} ${number} ${path}'")
    endif()
    get_filename_component(path "${path}" ABSOLUTE)
    string(APPEND lines "${kind}|${number}|${path}\n")
    list(APPEND files "${path}")
  endwhile()
  file(WRITE "${manifest}.tmp" "${lines}")
  file(COPY_FILE "${manifest}.tmp" "${manifest}" ONLY_IF_DIFFERENT)
  file(REMOVE "${manifest}.tmp")
  add_custom_command(
    OUTPUT "${arg_OUTPUT}"
    COMMAND ${CMAKE_COMMAND} -DMANIFEST=${manifest} -DOUTPUT=${arg_OUTPUT}
            -DFUNCTION=${arg_FUNCTION} -P ${QMD_SOURCE_ROOT}/resources/embed_resources.cmake
    DEPENDS "${manifest}" ${files} ${QMD_SOURCE_ROOT}/resources/embed_resources.cmake
    COMMENT "Embedding resources into ${arg_OUTPUT}"
    VERBATIM)
endfunction()

# Builds a resource library module named QMD318UpdateRes.dll in
# OUTPUT_DIRECTORY (one library per folder, the name being fixed).
#   qmd_add_resource_library(TARGET name OUTPUT_DIRECTORY dir
#     [TEXTS number "text" ...]           UTF-8 texts; no ';' in a text
#     [FILES kind number path ...]        any resource as a file
#     [ASSET_DIRS dir ...])               every <kind>_<number>.<ext> file in dir
function(qmd_add_resource_library)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "TARGET;OUTPUT_DIRECTORY" "TEXTS;FILES;ASSET_DIRS")
  if(NOT arg_TARGET OR NOT arg_OUTPUT_DIRECTORY)
    message(FATAL_ERROR "qmd_add_resource_library: TARGET and OUTPUT_DIRECTORY are required")
  endif()
  set(work "${CMAKE_CURRENT_BINARY_DIR}/${arg_TARGET}_resources")
  set(entries ${arg_FILES})
  foreach(dir IN LISTS arg_ASSET_DIRS)
    qmd_collect_resource_files("${dir}" found)
    list(APPEND entries ${found})
  endforeach()
  # Each text becomes a file, so that texts and files take one road.
  set(rest ${arg_TEXTS})
  list(LENGTH rest count)
  while(count GREATER 0)
    list(POP_FRONT rest number text)
    set(path "${work}/text_${number}.txt")
    file(WRITE "${path}.tmp" "${text}")
    file(COPY_FILE "${path}.tmp" "${path}" ONLY_IF_DIFFERENT)
    file(REMOVE "${path}.tmp")
    list(APPEND entries text ${number} "${path}")
    list(LENGTH rest count)
  endwhile()
  qmd_embed_resources(OUTPUT "${work}/entries.cpp" FUNCTION LibraryEntries ENTRIES ${entries})
  add_library(${arg_TARGET} MODULE ${QMD_SOURCE_ROOT}/resources/resource_library_module.cpp
                                   "${work}/entries.cpp")
  target_include_directories(${arg_TARGET} PRIVATE ${QMD_SOURCE_ROOT})
  set_target_properties(${arg_TARGET} PROPERTIES
    PREFIX ""
    OUTPUT_NAME QMD318UpdateRes
    SUFFIX ".dll"
    LIBRARY_OUTPUT_DIRECTORY "${arg_OUTPUT_DIRECTORY}"
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
endfunction()
