#pragma once
// Input files that are no plain firmware or control file: each must be
// refused at once, never read, never waited on.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace qmd::test {

enum class Special { kFifo, kDevZero, kDirectory, kOversized };

inline const std::vector<Special> kAllSpecials = {Special::kFifo, Special::kDevZero,
                                                  Special::kDirectory, Special::kOversized};

inline std::string SpecialName(Special kind) {
  switch (kind) {
    case Special::kFifo: return "FIFO";
    case Special::kDevZero: return "link to /dev/zero";
    case Special::kDirectory: return "directory";
    case Special::kOversized: return "file over 256 MiB";
  }
  return "?";
}

// Makes `path` that kind of node. The oversized file is sparse: `head` (a
// usable file's bytes), then zeros up to one byte over 256 MiB.
inline void MakeSpecial(const std::string& path, Special kind, std::string_view head = {}) {
  std::error_code error;
  switch (kind) {
    case Special::kFifo:
      if (::mkfifo(path.c_str(), 0600) != 0) error.assign(errno, std::generic_category());
      break;
    case Special::kDevZero:
      std::filesystem::create_symlink("/dev/zero", path, error);
      break;
    case Special::kDirectory:
      std::filesystem::create_directory(path, error);
      break;
    case Special::kOversized:
      std::ofstream(path, std::ios::binary).write(head.data(), static_cast<std::streamsize>(head.size()));
      std::filesystem::resize_file(path, 256ull * 1024 * 1024 + 1, error);
      break;
  }
  if (error) throw std::system_error(error, "cannot make " + SpecialName(kind) + " " + path);
}

}  // namespace qmd::test
