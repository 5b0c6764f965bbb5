#include "update/file_open.h"

namespace qmd {

// Paths are bytes here; UTF-8 needs nothing done.
FileHandle OpenFile(const std::string& utf8Path, const char* mode) {
  return FileHandle(std::fopen(utf8Path.c_str(), mode));
}

}  // namespace qmd
