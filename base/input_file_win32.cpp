/*
 * Opens an input file on Windows with CreateFileW, refuses pipes, devices, folders and files over
 * kMaxInputFileSize by looking at the open handle, and then hands the handle to the C runtime as a
 * read-only binary FILE stream.
 */
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "base/input_file.h"
#include "base/utf16_win32.h"

namespace qmd {
namespace {

InputFile Refuse(std::string* why, const char* reason) {
  if (why != nullptr) *why = reason;
  return nullptr;
}

// Turns the open's error code into short words in the style of strerror, so messages read alike on
// both systems.
const char* OpenProblem(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
      return "No such file or directory";
    case ERROR_ACCESS_DENIED:
      return "Permission denied";
    case ERROR_SHARING_VIOLATION:
      return "is in use by another program";
    default:
      return "cannot be opened";
  }
}

}  // namespace

InputFile OpenInputFile(const std::string& path, std::string* why) {
  if (path.empty()) return Refuse(why, "No such file or directory");
  // Backup semantics opens a folder too, so that it is named as one below;
  // an overlapped-free open of a pipe or device returns at once.
  const HANDLE raw = CreateFileW(Utf16FromUtf8(path).c_str(), GENERIC_READ,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (raw == INVALID_HANDLE_VALUE) return Refuse(why, OpenProblem(GetLastError()));
  const char* problem = nullptr;
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileType(raw) != FILE_TYPE_DISK) {
    problem = "is not a regular file";
  } else if (!GetFileInformationByHandle(raw, &info)) {
    problem = "cannot be read";
  } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    problem = "is a directory";
  } else if ((static_cast<std::uint64_t>(info.nFileSizeHigh) << 32 | info.nFileSizeLow) >
             kMaxInputFileSize) {
    problem = "is larger than 256 MiB";
  }
  if (problem != nullptr) {
    // The handle is still this function's own here, so it is closed directly.
    CloseHandle(raw);
    return Refuse(why, problem);
  }
  // The C runtime takes the handle over: fclose closes it.
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(raw), _O_RDONLY | _O_BINARY);
  if (fd < 0) {
    CloseHandle(raw);
    return Refuse(why, "cannot be opened");
  }
  std::FILE* file = _fdopen(fd, "rb");
  if (file == nullptr) {
    // _close closes the underlying handle too, since the descriptor owns it.
    _close(fd);
    return Refuse(why, "cannot be opened");
  }
  return InputFile(file);
}

}  // namespace qmd
