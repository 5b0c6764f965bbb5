# Run with cmake -P at build time. Turns the files listed in MANIFEST (lines
# "kind|number|path") into a C++ source that defines FUNCTION, returning the
# table of their bytes.
#   cmake -DMANIFEST=... -DOUTPUT=... -DFUNCTION=... -P embed_resources.cmake

foreach(var MANIFEST OUTPUT FUNCTION)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "embed_resources.cmake: ${var} is not set")
  endif()
endforeach()

set(kind_layout Layout)
set(kind_icon Icon)
set(kind_bitmap Bitmap)
set(kind_text Text)

file(STRINGS "${MANIFEST}" lines)
set(arrays "")
set(entries "")
set(index 0)
foreach(line IN LISTS lines)
  string(REPLACE "|" ";" fields "${line}")
  list(GET fields 0 kind)
  list(GET fields 1 number)
  list(GET fields 2 path)
  file(READ "${path}" hex HEX)
  if(hex STREQUAL "")
    # C++ has no arrays of length zero.
    set(bytes "std::span<const std::uint8_t>{}")
  else()
    string(REGEX REPLACE "([0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f])"
           "\\1\n" hex "${hex}")
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," hex "${hex}")
    string(APPEND arrays "// ${path}\nconstexpr std::uint8_t kBytes${index}[] = {\n${hex}\n};\n")
    set(bytes "kBytes${index}")
  endif()
  string(APPEND entries "    {ResourceKind::${kind_${kind}}, ${number}, ${bytes}},\n")
  math(EXPR index "${index} + 1")
endforeach()

if(entries STREQUAL "")
  set(table "")
  set(body "  return {};")
else()
  set(table "constexpr ResourceEntry kEntries[] = {\n${entries}};\n")
  set(body "  return kEntries;")
endif()

set(source "// Generated at build time from resource files; edits are lost.
#include \"resources/resource_table.h\"

namespace qmd {
namespace {

${arrays}${table}
}  // namespace

std::span<const ResourceEntry> ${FUNCTION}() {
${body}
}

}  // namespace qmd
")
file(WRITE "${OUTPUT}.tmp" "${source}")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
