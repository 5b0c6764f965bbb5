#include <cwctype>

#include "base/utf16_win32.h"
#include "link/serial_port.h"
#include "link/serial_win32.h"

namespace qmd {
namespace {

constexpr std::uint16_t kHighestPort = 256;
constexpr std::wstring_view kDevicePrefix = L"\\\\.\\";

// "COM" in any case followed by digits only.
bool IsComName(std::wstring_view name) {
  if (name.size() < 4) return false;
  for (std::size_t i = 0; i < 3; ++i) {
    if (std::towupper(name[i]) != L"COM"[i]) return false;
  }
  for (wchar_t c : name.substr(3)) {
    if (c < L'0' || c > L'9') return false;
  }
  return true;
}

}  // namespace

// Every port through the device namespace: COM10 and above only open that
// way, and COM1 to COM9 take it as well.
std::string PortDevicePath(std::uint16_t portNumber) {
  if (portNumber < 1 || portNumber > kHighestPort) return {};
  return "\\\\.\\COM" + std::to_string(portNumber);
}

std::wstring Win32DeviceName(const std::string& path) {
  std::wstring name = Utf16FromUtf8(path);
  if (IsComName(name)) {
    for (std::size_t i = 0; i < 3; ++i) name[i] = static_cast<wchar_t>(std::towupper(name[i]));
    name.insert(0, kDevicePrefix);
  }
  return name;
}

bool PortPathExists(const std::string& path) {
  const std::wstring name = Win32DeviceName(path);
  if (name.empty()) return false;
  // An open for no access at all: a port that another program holds still
  // answers, with "access denied".
  const HANDLE probe = CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (probe != INVALID_HANDLE_VALUE) {
    CloseHandle(probe);
    return true;
  }
  const DWORD error = GetLastError();
  return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION;
}

}  // namespace qmd
