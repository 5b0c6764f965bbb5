/*
 * The same on Windows: the history goes under LOCALAPPDATA, a boot is named by its start minute,
 * and a process is checked through its exit code.
 */
#include <windows.h>

#include <string>

#include "base/utf16_win32.h"
#include "history/history_place.h"

namespace qmd::history {

std::string DefaultHistoryPath() {
  wchar_t folder[MAX_PATH];
  const DWORD length = GetEnvironmentVariableW(L"LOCALAPPDATA", folder, MAX_PATH);
  // Zero means unset or failed; a length of MAX_PATH or more means the buffer was too small, so no
  // path is given.
  if (length == 0 || length >= MAX_PATH) return {};
  return Utf8FromUtf16(std::wstring(folder, length)) + "\\qmd318-updater\\history.db";
}

std::string CurrentBoot() {
  // The time the system started, to the minute: the same for every process of one boot.
  const ULONGLONG upMs = GetTickCount64();
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  ULARGE_INTEGER at;
  at.LowPart = now.dwLowDateTime;
  at.HighPart = now.dwHighDateTime;
  // FILETIME counts 100 ns units, so /10000 gives ms; subtracting uptime gives the boot instant,
  // and /60000 its minute.
  return std::to_string((at.QuadPart / 10000 - upMs) / 60000);
}

std::int64_t CurrentProcessId() { return GetCurrentProcessId(); }

bool ProcessRuns(std::int64_t pid) {
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  if (process == nullptr) return GetLastError() == ERROR_ACCESS_DENIED;
  DWORD code = 0;
  const bool runs = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
  CloseHandle(process);
  return runs;
}

}  // namespace qmd::history
