#pragma once
// Opens the files an update reads (control file, firmware) so that no file
// type can hang it or flood its memory: only regular files of a sane size.

#include <cstdint>
#include <string>

#include "base/file_open.h"

namespace qmd {

// Larger than any firmware or control file by far; a bigger file is a mistake.
inline constexpr std::uint64_t kMaxInputFileSize = 256ull * 1024 * 1024;

// The same handle as CreateOutputFile's; only the checks at the open differ.
using InputFile = FileHandle;

// Opens `path` for binary reading. Null, without reading a byte, when it
// cannot be opened or is no regular file (a FIFO, a device, a directory) or
// holds more than kMaxInputFileSize bytes; `why` (may be null) then says
// which. Opening never blocks, whatever the path names. `path` is UTF-8.
InputFile OpenInputFile(const std::string& path, std::string* why = nullptr);

}  // namespace qmd
