# Run with cmake -P at build time: writes OUTPUT, a C++ source whose function
# qmd::FUNCTION() returns the bytes of INPUT.
#   cmake -DINPUT=... -DOUTPUT=... -DFUNCTION=... -P embed_file.cmake

foreach(var INPUT OUTPUT FUNCTION)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "embed_file.cmake: ${var} is not set")
  endif()
endforeach()

file(READ "${INPUT}" hex HEX)
if(hex STREQUAL "")
  message(FATAL_ERROR "embed_file.cmake: ${INPUT} is empty")
endif()
# 32 bytes a line.
string(REPEAT "[0-9a-f]" 64 line)
string(REGEX REPLACE "(${line})" "\\1\n" hex "${hex}")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," hex "${hex}")

file(WRITE "${OUTPUT}.tmp" "// Generated at build time from ${INPUT}; edits are lost.
#include <cstdint>
#include <span>

namespace qmd {
namespace {

constexpr std::uint8_t kBytes[] = {
${hex}
};

}  // namespace

std::span<const std::uint8_t> ${FUNCTION}() { return kBytes; }

}  // namespace qmd
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
