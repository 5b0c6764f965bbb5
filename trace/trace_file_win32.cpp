/*
 * Appends trace text straight to the file's OS handle on Windows.
 */
#include <io.h>
#include <stdio.h>
#include <windows.h>

#include <algorithm>

#include "trace/trace_file.h"

namespace qmd {

bool TraceFile::Append(std::string_view text) {
  if (!file_) return false;
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file_.get())));
  while (!text.empty()) {
    // Each call writes at most 1 MiB, so the size fits a DWORD; a partial write resumes after the
    // bytes written.
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(text.size(), 1u << 20));
    DWORD written = 0;
    if (!WriteFile(handle, text.data(), chunk, &written, nullptr) || written == 0) return false;
    text.remove_prefix(written);
  }
  return true;
}

}  // namespace qmd
