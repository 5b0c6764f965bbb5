#include "signing/whole_file.h"

#include <algorithm>
#include <cstdio>

#include "base/input_file.h"

namespace qmd {
namespace {

constexpr std::uint64_t kFirstRoom = 64 * 1024;  // a file that says no size

}  // namespace

std::optional<std::vector<std::uint8_t>> ReadWholeFile(const std::string& path,
                                                       std::uint64_t maxSize) {
  const InputFile file = OpenInputFile(path);
  if (!file) return std::nullopt;
  // Room for the size the file says it has and one byte more, so that the
  // read that finds its end needs no second buffer: a firmware is copied once,
  // from the file into its buffer. The size may be stale or a lie, so the
  // buffer grows when the file goes on, and the cap holds on what is read.
  const std::uint64_t cap = maxSize + 1;
  std::uint64_t room = kFirstRoom;
  if (std::fseek(file.get(), 0, SEEK_END) == 0) {
    const long size = std::ftell(file.get());
    if (size >= 0) room = static_cast<std::uint64_t>(size) + 1;
    std::rewind(file.get());
  }
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::min(room, cap)));
  std::size_t filled = 0;
  for (;;) {
    if (filled == bytes.size()) {
      if (bytes.size() >= cap) return std::nullopt;
      bytes.resize(static_cast<std::size_t>(
          std::min<std::uint64_t>(cap, std::max<std::uint64_t>(bytes.size() * 2, kFirstRoom))));
    }
    const std::size_t got = std::fread(bytes.data() + filled, 1, bytes.size() - filled, file.get());
    filled += got;
    if (got == 0) break;
  }
  bytes.resize(filled);
  if (std::ferror(file.get()) != 0) return std::nullopt;
  return bytes;
}

}  // namespace qmd
