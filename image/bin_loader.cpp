#include <cstdio>
#include <memory>

#include "image/firmware_image.h"
#include "update/file_open.h"

namespace qmd {
namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

bool LoadBinFile(const std::string& path, FirmwareImage& image) {
  // Cleared first so that a short file never leaves an earlier firmware's tail.
  image.Clear();
  const std::unique_ptr<std::FILE, FileCloser> file(OpenFile(path, "rb").release());
  if (!file) return false;
  const auto bytes = image.bytes();
  std::fread(bytes.data(), 1, bytes.size(), file.get());
  if (std::ferror(file.get()) != 0) return false;
  // An all-zero image would erase the logger and write nothing of worth.
  return !IsImageBlank(image);
}

}  // namespace qmd
