#include <windows.h>

#include <string>

#include "base/executable_path.h"
#include "base/utf16_win32.h"

namespace qmd {
namespace {

// Long enough for any path the system hands out, "\\?\" ones included.
constexpr DWORD kLongestPath = 32768;

}  // namespace

std::string ExecutablePath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    // A full buffer may hold a truncated path: better a bigger buffer than a wrong path.
    if (path.size() >= kLongestPath) return {};
    path.resize(path.size() * 2);
  }
  return Utf8FromUtf16(path);
}

std::string_view PathSeparators() { return "\\/"; }

bool IsInstalledCopy(std::string_view) { return false; }

}  // namespace qmd
