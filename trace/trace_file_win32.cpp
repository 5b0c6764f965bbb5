#include <windows.h>

#include <algorithm>

#include "trace/trace_file.h"
#include "update/utf16_win32.h"

namespace qmd {
namespace {

// The handle travels in the int the header keeps; Windows handles fit in 32 bits.
HANDLE HandleOf(int fd) { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(fd)); }

// The Linux program's words for the usual failures.
std::string CreateProblem(const std::wstring& path, DWORD error) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return "Is a directory";
  }
  switch (error) {
    case ERROR_ACCESS_DENIED:
      return "Permission denied";
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
      return "No such file or directory";
    default:
      return "cannot be created (system error " + std::to_string(error) + ")";
  }
}

}  // namespace

TraceFile TraceFile::Create(const std::string& path, std::string& error) {
  const std::wstring wide = Utf16FromUtf8(path);
  const HANDLE raw = CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                 CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (raw == INVALID_HANDLE_VALUE) {
    error = path + ": " + CreateProblem(wide, GetLastError());
    return TraceFile();
  }
  if (GetFileType(raw) != FILE_TYPE_DISK) {
    CloseHandle(raw);
    error = path + ": not a regular file";
    return TraceFile();
  }
  return TraceFile(static_cast<int>(reinterpret_cast<intptr_t>(raw)));
}

TraceFile& TraceFile::operator=(TraceFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) CloseHandle(HandleOf(fd_));
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

TraceFile::~TraceFile() {
  if (fd_ >= 0) CloseHandle(HandleOf(fd_));
}

bool TraceFile::Append(std::string_view text) {
  if (fd_ < 0) return false;
  while (!text.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(text.size(), 1u << 20));
    DWORD written = 0;
    if (!WriteFile(HandleOf(fd_), text.data(), chunk, &written, nullptr) || written == 0) return false;
    text.remove_prefix(written);
  }
  return true;
}

}  // namespace qmd
