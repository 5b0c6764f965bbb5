#pragma once
// A package's file read into memory once: what is hashed is what is used.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qmd {

// The bytes of the regular file at `path` (UTF-8), or nothing when it cannot
// be opened, is no regular file (a FIFO, a device, a folder), cannot be read
// to its end, or holds more than `maxSize` bytes. Never blocks on a FIFO and
// never reads past `maxSize` + 1 bytes, whatever the file claims.
std::optional<std::vector<std::uint8_t>> ReadWholeFile(const std::string& path,
                                                       std::uint64_t maxSize);

}  // namespace qmd
