// The ports recorded for a USB device, from the registry: every instance key
// under Enum\USB\Vid_vvvv&Pid_pppp whose "Device Parameters" name a COM port.

#include <windows.h>

#include <algorithm>
#include <array>
#include <cwchar>
#include <optional>
#include <string>
#include <vector>

#include "base/utf16_win32.h"
#include "link/port_discovery.h"
#include "link/usb_id_text.h"

namespace qmd {
namespace {

constexpr std::size_t kKeyPathLimit = 255;
constexpr std::size_t kInstanceNameLimit = 1024;
constexpr DWORD kPortNameBytes = 64;

class RegistryKey {
 public:
  RegistryKey() = default;
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;
  ~RegistryKey() {
    if (key_ != nullptr) RegCloseKey(key_);
  }
  // Read-only, as a full path below HKEY_LOCAL_MACHINE.
  bool Open(const std::wstring& path) {
    return RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key_) == ERROR_SUCCESS;
  }
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

// The text read as "COM%d" would read it: "COM" in upper case, then a decimal
// number (blanks and a sign before it, anything after it, as scanf allows).
// 0 unless the number is a port from 1 to 256.
int PortNumberOfPortName(const wchar_t* text) {
  if (std::wcsncmp(text, L"COM", 3) != 0) return 0;
  const wchar_t* digits = text + 3;
  wchar_t* end = nullptr;
  const long number = std::wcstol(digits, &end, 10);
  if (end == digits || number < 1 || number > 256) return 0;
  return static_cast<int>(number);
}

// The port named by one instance's "Device Parameters", or 0.
int RecordedPort(const std::wstring& recordPath) {
  RegistryKey record;
  if (!record.Open(recordPath)) return 0;
  // Cleared before each read, one spare character so the text always ends.
  std::array<wchar_t, kPortNameBytes / sizeof(wchar_t) + 1> value{};
  DWORD size = kPortNameBytes;
  if (RegQueryValueExW(record.get(), L"PortName", nullptr, nullptr,
                       reinterpret_cast<BYTE*>(value.data()), &size) != ERROR_SUCCESS) {
    return 0;
  }
  return PortNumberOfPortName(value.data());
}

// A text value of a key, or empty (also when the value is of another type:
// a number's bytes are no text).
std::string TextValue(const std::wstring& keyPath, const wchar_t* name) {
  RegistryKey key;
  if (!key.Open(keyPath)) return {};
  std::array<wchar_t, kInstanceNameLimit + 1> value{};
  DWORD size = kInstanceNameLimit * sizeof(wchar_t);
  DWORD type = REG_NONE;
  if (RegQueryValueExW(key.get(), name, nullptr, &type, reinterpret_cast<BYTE*>(value.data()),
                       &size) != ERROR_SUCCESS ||
      type != REG_SZ) {
    return {};
  }
  return Utf8FromUtf16(value.data());
}

// Calls `found` with the instance key's path, its name and its port for every
// instance of the device that names a COM port. The result as Usb_FindPorts gives it.
template <typename Found>
int ForEachInstance(const std::string& idText, Found found) {
  const std::optional<UsbIds> ids = ParseUsbIdText(idText);
  if (!ids) return -2;

  const std::wstring devicePath = L"SYSTEM\\CurrentControlSet\\Enum\\USB\\Vid_" +
                                  Utf16FromUtf8(ids->vendor) + L"&Pid_" +
                                  Utf16FromUtf8(ids->product);
  RegistryKey device;
  if (devicePath.size() > kKeyPathLimit || !device.Open(devicePath)) return -3;

  // The first failing fetch (the end of the list or any error) ends the walk.
  for (DWORD index = 0;; ++index) {
    std::array<wchar_t, kInstanceNameLimit> name{};
    DWORD length = static_cast<DWORD>(name.size());
    if (RegEnumKeyExW(device.get(), index, name.data(), &length, nullptr, nullptr, nullptr,
                      nullptr) != ERROR_SUCCESS) {
      break;
    }
    const std::wstring instance(name.data(), length);
    const std::wstring recordPath = devicePath + L"\\" + instance + L"\\Device Parameters";
    if (recordPath.size() > kKeyPathLimit) continue;
    const int port = RecordedPort(recordPath);
    if (port != 0) found(devicePath + L"\\" + instance, instance, port);
  }
  return 0;
}

}  // namespace

int Usb_FindPorts(const std::string& idText, PortMarks& portMarks) {
  portMarks.fill(0);
  return ForEachInstance(idText, [&portMarks](const std::wstring&, const std::wstring&, int port) {
    portMarks[static_cast<std::size_t>(port - 1)] = 1;
  });
}

// The instance's LocationInformation ("Port_#0003.Hub_#0002") is its place on
// the hubs. Its name is the device's serial number when the device has one;
// otherwise Windows makes one up, with '&' in it.
std::vector<UsbPortDetails> Usb_PortDetails(const std::string& idText) {
  std::vector<UsbPortDetails> details;
  ForEachInstance(idText, [&details](const std::wstring& keyPath, const std::wstring& instance,
                                     int port) {
    UsbPortDetails entry;
    entry.portNumber = static_cast<std::uint16_t>(port);
    entry.location = TextValue(keyPath, L"LocationInformation");
    const std::string name = Utf8FromUtf16(instance.c_str());
    if (name.find('&') == std::string::npos) entry.serial = name;
    // The instance stays the same when the same logger is plugged in again,
    // so it cannot tell a re-plug: deviceId stays unknown.
    details.push_back(std::move(entry));
  });
  std::sort(details.begin(), details.end(), [](const UsbPortDetails& a, const UsbPortDetails& b) {
    return a.portNumber < b.portNumber;
  });
  return details;
}

}  // namespace qmd
