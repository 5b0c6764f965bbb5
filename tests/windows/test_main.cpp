// The suites' main. "--write-program-dir FILE" makes the program write what
// it takes as its own folder into FILE (UTF-8) and end: the program-folder
// test runs a copy of this program from a folder with a Japanese name.
// The suites' dialogs keep their history in a scratch %LOCALAPPDATA%, never
// in the user's own.

#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "base/executable_path.h"

int main(int argc, char** argv) {
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide != nullptr && count == 3 && std::wstring(wide[1]) == L"--write-program-dir") {
    FILE* out = _wfopen(wide[2], L"wb");
    LocalFree(wide);
    if (out == nullptr) return 3;
    const std::string dir = qmd::GetProgramDir();
    const bool ok = std::fwrite(dir.data(), 1, dir.size(), out) == dir.size();
    return std::fclose(out) == 0 && ok ? 0 : 4;
  }
  if (wide != nullptr) LocalFree(wide);
  testing::InitGoogleTest(&argc, argv);
  const std::filesystem::path appData =
      std::filesystem::temp_directory_path() / (L"qmd-suites-" + std::to_wstring(GetCurrentProcessId()));
  std::filesystem::create_directories(appData);
  SetEnvironmentVariableW(L"LOCALAPPDATA", appData.c_str());
  const int status = RUN_ALL_TESTS();
  std::error_code ignored;
  std::filesystem::remove_all(appData, ignored);
  return status;
}
