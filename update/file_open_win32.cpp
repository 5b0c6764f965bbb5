/*
 * Opens an output file from a UTF-8 path through its UTF-16 form, and refuses an empty path or a
 * pipe.
 */
#include <io.h>
#include <stdio.h>
#include <windows.h>

#include "update/file_open.h"
#include "update/utf16_win32.h"

namespace qmd {

FileHandle CreateOutputFile(const std::string& utf8Path) {
  if (utf8Path.empty()) return nullptr;
  FileHandle file(_wfopen(Utf16FromUtf8(utf8Path).c_str(), L"wb"));
  if (!file) return nullptr;
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file.get())));
  // Returning here destroys `file`, which closes the pipe.
  if (GetFileType(handle) == FILE_TYPE_PIPE) return nullptr;
  return file;
}

}  // namespace qmd
