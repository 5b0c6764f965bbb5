#include <stdio.h>

#include "update/file_open.h"
#include "update/utf16_win32.h"

namespace qmd {

FileHandle OpenFile(const std::string& utf8Path, const char* mode) {
  if (utf8Path.empty()) return nullptr;
  return FileHandle(_wfopen(Utf16FromUtf8(utf8Path).c_str(), Utf16FromUtf8(mode).c_str()));
}

}  // namespace qmd
