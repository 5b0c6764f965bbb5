// The resource library is read as a data file and its PE resource section
// decoded; nothing in it is ever loaded as code.

#include <array>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "base/file_open.h"
#include "base/input_file.h"
#include "resources/pe_resource_file.h"
#include "resources/resource_image_files.h"
#include "resources/resource_source.h"

namespace qmd {
namespace {

// Far above any resource library; a bigger file is something else.
constexpr std::uintmax_t kMaxLibrarySize = 64u << 20;

}  // namespace

ResourceLibrary LoadResourceLibrary(const std::string& path) {
  namespace fs = std::filesystem;
  ResourceLibrary library;
  std::error_code error;
  // The path is UTF-8; on Windows a narrow path would be read in the ANSI code page.
  const fs::file_status status = fs::status(PathFromUtf8(path), error);
  if (path.empty() || !fs::exists(status)) return library;
  // The update's own opener: a FIFO or a device neither blocks the start nor
  // floods memory, even one put there after the look above.
  std::string why;
  const InputFile file = OpenInputFile(path, &why);
  if (!file) {
    library.problem = fs::is_regular_file(status) ? why : "not a regular file";
    return library;
  }
  std::vector<std::uint8_t> bytes;
  std::array<std::uint8_t, 64 * 1024> chunk;
  while (const std::size_t got = std::fread(chunk.data(), 1, chunk.size(), file.get())) {
    if (bytes.size() + got > kMaxLibrarySize) {
      library.problem = "too large for a resource library";
      return library;
    }
    bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(got));
  }
  if (std::ferror(file.get()) != 0) {
    library.problem = "cannot be read";
    return library;
  }
  PeResources resources = ReadPeResources(std::move(bytes));
  library.source = std::move(resources.source);
  library.problem = std::move(resources.problem);
  return library;
}

ResourceLibrary LoadUsableResourceLibrary(const std::string& path) {
  ResourceLibrary library = LoadResourceLibrary(path);
  if (!library.source) return library;
  const std::uint64_t imageBytes = DecodedImageBytes(*library.source);
  if (imageBytes > kDecodedImageBudget) {
    // Rounded up: a library just over the budget must not read "32 MiB (at most 32 MiB)".
    const std::uint64_t mebibytes = (imageBytes + (1u << 20) - 1) >> 20;
    library.problem = "its pictures would take " + std::to_string(mebibytes) +
                      " MiB decoded (at most " + std::to_string(kDecodedImageBudget >> 20) +
                      " MiB)";
    library.source.reset();
  }
  return library;
}

}  // namespace qmd
