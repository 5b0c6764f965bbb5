#pragma once
// Helpers for the suites that run under Wine: the ports and registry records
// that scripts/windows.sh sets up, and scratch folders named in UTF-16.

#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

namespace qmd::test {

// scripts/windows.sh maps these COM ports in the Wine prefix before the suites
// run (dosdevices/comN) and says so in QMD_WINE_PORTS:
inline constexpr std::uint16_t kEchoPort = 7;        // a pseudo-terminal that echoes every byte
inline constexpr std::uint16_t kSecondEchoPort = 8;  // another one
inline constexpr std::uint16_t kHeldPort = 9;        // a folder: CreateFileW is denied access
inline constexpr std::uint16_t kNotATerminalPort = 10;  // /dev/null: no line settings
inline constexpr std::uint16_t kAbsentPort = 11;     // nothing

// A path as the programs take it: UTF-8.
inline std::string Utf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

inline bool PortsAreMapped() { return std::getenv("QMD_WINE_PORTS") != nullptr; }

#define QMD_NEEDS_MAPPED_PORTS()                                                  \
  if (!::qmd::test::PortsAreMapped()) {                                           \
    GTEST_SKIP() << "needs the COM ports and records scripts/windows.sh sets up"; \
  }

// Wine lets a second unshared open of a COM port succeed; Windows does not.
inline bool RunningUnderWine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// A fresh folder under %TEMP% whose name holds `name` (UTF-16, so Japanese
// names work), removed with its contents at the end.
class WideScratchDir {
 public:
  explicit WideScratchDir(const std::wstring& name) {
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (unsigned i = 0;; ++i) {
      path_ = base / (name + L"-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(i));
      if (std::filesystem::create_directory(path_)) break;
    }
  }
  ~WideScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  WideScratchDir(const WideScratchDir&) = delete;
  WideScratchDir& operator=(const WideScratchDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace qmd::test
