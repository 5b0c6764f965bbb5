// The program's folder and the files named from it, with Japanese names:
// UTF-8 inside, UTF-16 at the system.

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/executable_path.h"
#include "base/input_file.h"
#include "base/paths.h"
#include "base/update_log.h"
#include "image/firmware_image.h"
#include "update/control_settings.h"
#include "win_test_support.h"

namespace qmd {
namespace {

namespace fs = std::filesystem;
using test::Utf8;

// Reads the whole file in binary mode, so "\r\n" endings are compared byte for byte.
std::string Contents(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::wstring OwnPath() {
  // 32768 wide characters holds the longest extended-length path; the string is then cut to the
  // count GetModuleFileNameW returns.
  std::wstring path(32768, L'\0');
  path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
  return path;
}

TEST(ProgramDir, IsTheFolderOfTheRunningExecutable) {
  const fs::path own = OwnPath();
  ASSERT_FALSE(own.empty());
  // GetProgramDir answers in UTF-8, so the UTF-16 parent folder is converted before comparing.
  EXPECT_EQ(GetProgramDir(), Utf8(own.parent_path()));
}

// Windows paths cut at either separator; a program in a drive's root keeps
// the drive, so its library is looked for in that root.
TEST(ProgramDir, DirectoryAndApplicationNameOfWindowsPaths) {
  struct Case {
    const char* executable;
    const char* dir;
    const char* name;
  };
  // A root executable keeps only "C:", a UNC path keeps its share, mixed separators cut at the
  // last of either, and an upper-case ".EXE" is dropped from the name too.
  const Case cases[] = {
      {"C:\\qmd318-updater.exe", "C:", "qmd318-updater"},
      {"C:\\Update\\v2.1\\qmd318-updater.exe", "C:\\Update\\v2.1", "qmd318-updater"},
      {"\\\\server\\share\\Updater.EXE", "\\\\server\\share", "Updater"},
      {"D:/mixed\\slashes/qmd318.exe", "D:/mixed\\slashes", "qmd318"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.executable);
    EXPECT_EQ(ProgramDirOf(c.executable), c.dir);
    EXPECT_EQ(ApplicationNameOf(c.executable), c.name);
  }
}

TEST(ProgramDir, JapaneseFolderNamesComeThroughWhole) {
  test::WideScratchDir dir(L"ファーム更新 フォルダ");
  const fs::path copy = dir.path() / L"更新プログラム.exe";
  const fs::path answer = dir.path() / L"答え.txt";
  // Copies the running test executable under a Japanese name; the final TRUE makes the copy fail
  // if that name already exists.
  ASSERT_TRUE(CopyFileW(OwnPath().c_str(), copy.c_str(), TRUE));

  // The child run with --write-program-dir writes its program folder into the answer file; both
  // paths are quoted because the folder name holds a space.
  std::wstring commandLine =
      L"\"" + copy.wstring() + L"\" --write-program-dir \"" + answer.wstring() + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  ASSERT_TRUE(CreateProcessW(copy.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                             nullptr, &startup, &process));
  ASSERT_EQ(WaitForSingleObject(process.hProcess, 30000), WAIT_OBJECT_0);
  // Starts non-zero, so a failed GetExitCodeProcess also fails the check below.
  DWORD exitCode = 1;
  GetExitCodeProcess(process.hProcess, &exitCode);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);

  EXPECT_EQ(exitCode, 0u);
  // The answer file must hold exactly the folder's UTF-8 form, with nothing after it.
  EXPECT_EQ(Contents(answer), Utf8(dir.path()));
}

TEST(FileNames, ControlFileFirmwareAndLogOpenInAJapaneseFolder) {
  test::WideScratchDir dir(L"制御ファイル");
  const std::string folder = Utf8(dir.path());
  {
    std::ofstream control(dir.path() / L"Update318Mng.txt", std::ios::binary);
    // CRLF lines with Japanese values: #FN names the firmware file and #LG the log that is written
    // later.
    control << "#TT QMD-318 更新\r\n#PV Ver 2.00\r\n#FK BIN\r\n#FN ファーム.bin\r\n#LG 記録.log\r\n";
    std::ofstream firmware(dir.path() / L"ファーム.bin", std::ios::binary);
    // 0x9000 zero bytes and then "QMD", so byte 0x9000 of the loaded image is 'Q'.
    firmware << std::string(0x9000, '\0') << "QMD";
  }

  ControlSettings settings;
  ASSERT_EQ(ReadControlFile(JoinPath(folder, "Update318Mng.txt"), settings), 0);
  EXPECT_EQ(settings.title, "QMD-318 更新");
  EXPECT_EQ(settings.firmwareFileName, "ファーム.bin");

  auto image = std::make_unique<FirmwareImage>();
  ASSERT_TRUE(LoadBinFile(JoinPath(folder, settings.firmwareFileName), *image));
  EXPECT_EQ(image->bytes()[0x9000], 'Q');

  UpdateLog log;
  log.AddLogLine("Update Start");
  EXPECT_EQ(log.WriteLogFile(folder, settings.logFileName), kLogWritten);
  EXPECT_EQ(Contents(dir.path() / L"記録.log"), "Update Start\r\n");
}

// The log's name from the package stays in the package's folder and off its
// own files, with Windows' ways of leading elsewhere: a drive, a rooted or
// UNC name, a stream, a device name, a backslash "..".
TEST(FileNames, PackageLogNamesThatLeadElsewhereAreRefused) {
  test::WideScratchDir dir(L"パッケージ");
  const std::string folder = Utf8(dir.path());
  fs::create_directory(dir.path() / L"記録");
  {
    std::ofstream control(dir.path() / L"Update318Mng.txt", std::ios::binary);
    control << "#FK BIN\r\n#FN ファーム.bin\r\n";
    std::ofstream firmware(dir.path() / L"ファーム.bin", std::ios::binary);
    firmware << "QMD";
  }
  // The package's own files; the log may not land on them, and "update318mng.TXT" shows the
  // comparison ignores case.
  const std::vector<std::string> inUse = {JoinPath(folder, "Update318Mng.txt"),
                                          JoinPath(folder, "ファーム.bin")};
  const struct {
    std::string name;
    bool written;
  } rows[] = {
      {"C:outside.log", false},
      {"C:\\outside.log", false},
      {"\\outside.log", false},
      {"\\\\server\\share\\x.log", false},
      {"..\\outside.log", false},
      {"記録\\..\\..\\outside.log", false},
      {"update.log:stream", false},
      {"NUL", false},
      {"ファーム.bin", false},
      {"update318mng.TXT", false},
      {"記録", false},
      {"記録\\update.log", true},
      {"update.log", true},
  };
  for (const auto& row : rows) {
    UpdateLog log;
    log.AddLogLine("Update Start");
    log.StartLogFile(folder, row.name, inUse);
    // A refused name gives kLogNotCreated from FinishLogFile rather than a file written elsewhere.
    EXPECT_EQ(log.FinishLogFile(), row.written ? kLogWritten : kLogNotCreated) << row.name;
  }
  // After all rows the firmware is untouched, the allowed subfolder log holds the one line, and
  // nothing reached the parent folder.
  EXPECT_EQ(Contents(dir.path() / L"ファーム.bin"), "QMD");
  EXPECT_EQ(Contents(dir.path() / L"記録" / L"update.log"), "Update Start\r\n");
  EXPECT_FALSE(fs::exists(dir.path().parent_path() / L"outside.log"));
}

// A folder, a device, a missing name and a huge file are refused at the open,
// with the words the Linux program gives.
TEST(FileNames, InputFilesAreRegularFilesOfSaneSize) {
  test::WideScratchDir dir(L"入力");
  const std::string folder = Utf8(dir.path());
  const fs::path big = dir.path() / L"大きい.bin";
  { std::ofstream create(big, std::ios::binary); }
  // One byte over kMaxInputFileSize, so it must be refused with the size message.
  fs::resize_file(big, kMaxInputFileSize + 1);
  const std::pair<std::string, std::string> refused[] = {
      {folder, "is a directory"},
      {"NUL", "is not a regular file"},
      {JoinPath(folder, "無い.bin"), "No such file or directory"},
      {Utf8(big), "is larger than 256 MiB"},
  };
  for (const auto& [path, reason] : refused) {
    std::string why;
    EXPECT_FALSE(OpenInputFile(path, &why)) << path;
    EXPECT_EQ(why, reason) << path;
  }
  // At exactly the limit the file opens; resize_file fills with zeros, so the first byte read is
  // 0.
  fs::resize_file(big, kMaxInputFileSize);
  const InputFile file = OpenInputFile(Utf8(big));
  ASSERT_TRUE(file);
  EXPECT_EQ(std::fgetc(file.get()), 0);
}

}  // namespace
}  // namespace qmd
