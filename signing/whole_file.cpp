#include "signing/whole_file.h"

#include <algorithm>
#include <cstdio>

#include "base/input_file.h"

namespace qmd {

std::optional<std::vector<std::uint8_t>> ReadWholeFile(const std::string& path,
                                                       std::uint64_t maxSize) {
  const InputFile file = OpenInputFile(path);
  if (!file) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  // One allocation for a file of the size it says it has; growth covers the rest.
  if (std::fseek(file.get(), 0, SEEK_END) == 0) {
    const long size = std::ftell(file.get());
    if (size > 0) bytes.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(
                      static_cast<std::uint64_t>(size), maxSize) + 1));
    std::rewind(file.get());
  }
  constexpr std::size_t kChunk = 1024 * 1024;
  // The size a stat gives may be stale or a lie: the cap is checked on what is read.
  for (;;) {
    const std::size_t before = bytes.size();
    const std::uint64_t room = maxSize + 1 - before;
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, room));
    bytes.resize(before + want);
    const std::size_t got = std::fread(bytes.data() + before, 1, want, file.get());
    bytes.resize(before + got);
    if (bytes.size() > maxSize) return std::nullopt;
    if (got < want) break;
  }
  if (std::ferror(file.get()) != 0) return std::nullopt;
  return bytes;
}

}  // namespace qmd
