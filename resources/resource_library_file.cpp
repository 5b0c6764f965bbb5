// The resource library is read as a data file and its PE resource section
// decoded; nothing in it is ever loaded as code.

#include <filesystem>
#include <fstream>
#include <system_error>

#include "resources/pe_resource_file.h"
#include "resources/resource_source.h"
#include "update/file_open.h"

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
  const fs::path filePath = PathFromUtf8(path);
  const fs::file_status status = fs::status(filePath, error);
  if (path.empty() || !fs::exists(status)) return library;
  // A FIFO or a device would block the start or never end.
  if (!fs::is_regular_file(status)) {
    library.problem = "not a regular file";
    return library;
  }
  const std::uintmax_t size = fs::file_size(filePath, error);
  if (error || size > kMaxLibrarySize) {
    library.problem = error ? error.message() : "too large for a resource library";
    return library;
  }
  std::ifstream file(filePath, std::ios::binary);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  if (!file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size)) ||
      file.peek() != std::ifstream::traits_type::eof()) {
    library.problem = "cannot be read";
    return library;
  }
  PeResources resources = ReadPeResources(std::move(bytes));
  library.source = std::move(resources.source);
  library.problem = std::move(resources.problem);
  return library;
}

}  // namespace qmd
