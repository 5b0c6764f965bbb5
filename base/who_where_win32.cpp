/*
 * Host and user names from the Windows wide-character calls, as UTF-8; any failure gives an empty
 * string, and the user count drops its terminating null.
 */
#include <windows.h>

#include <string>

#include "base/utf16_win32.h"
#include "base/who_where.h"

namespace qmd {

std::string HostName() {
  wchar_t name[MAX_COMPUTERNAME_LENGTH + 1];
  DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
  if (!GetComputerNameW(name, &size)) return {};
  return Utf8FromUtf16(std::wstring(name, size));
}

std::string UserName() {
  wchar_t name[257];
  DWORD size = 257;
  if (!GetUserNameW(name, &size) || size == 0) return {};
  return Utf8FromUtf16(std::wstring(name, size - 1));
}

}  // namespace qmd
