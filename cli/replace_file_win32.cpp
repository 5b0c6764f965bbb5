/*
 * Replaces a file in one step on Windows. The bytes go to a new temporary file beside the target
 * and are flushed, then MoveFileExW moves it over the target with write-through. Any failure
 * becomes the system's message text, and the temporary file is deleted.
 */
#include <windows.h>

#include <algorithm>
#include <string>

#include "cli/replace_file.h"
#include "base/utf16_win32.h"

namespace qmd::cli {
namespace {

class FileHandle {
 public:
  explicit FileHandle(HANDLE handle) : handle_(handle) {}
  ~FileHandle() { Close(); }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  HANDLE get() const { return handle_; }
  bool Close() {
    const bool ok = handle_ == INVALID_HANDLE_VALUE || CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
    return ok;
  }

 private:
  HANDLE handle_;
};

std::string SystemMessage(DWORD code) {
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
  // FormatMessageW allocates the buffer itself, so the buffer is freed whenever a pointer came
  // back.
  std::wstring message = length != 0 ? std::wstring(text, length) : std::wstring();
  if (text != nullptr) LocalFree(text);
  // Trailing line ends, spaces and full stops are cut so the message fits inside a sentence; if
  // nothing is left, the numeric code is given instead.
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' ||
                              message.back() == L' ' || message.back() == L'.')) {
    message.pop_back();
  }
  if (message.empty()) return "system error " + std::to_string(code);
  return Utf8FromUtf16(message);
}

bool WriteAll(HANDLE file, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    // Each write takes at most 1 MiB, which keeps the size within a DWORD; a write of zero bytes
    // counts as a failure, so the loop cannot stall.
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 20));
    DWORD written = 0;
    if (!WriteFile(file, bytes.data(), chunk, &written, nullptr) || written == 0) return false;
    bytes = bytes.subspan(written);
  }
  return true;
}

}  // namespace

bool WriteReplacing(const std::string& path, std::span<const std::uint8_t> bytes, std::string& error) {
  const std::wstring target = Utf16FromUtf8(path);
  std::wstring temporary;
  HANDLE created = INVALID_HANDLE_VALUE;
  // CREATE_NEW never takes over a file that is there already.
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    // The name joins the process ID with the tick count plus the attempt number; only
    // ERROR_FILE_EXISTS moves on to the next name, up to 100 tries.
    temporary = target + L"." + std::to_wstring(GetCurrentProcessId()) + L"-" +
                std::to_wstring(GetTickCount() + attempt) + L".tmp";
    created = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
    if (created != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) break;
  }
  if (created == INVALID_HANDLE_VALUE) {
    error = SystemMessage(GetLastError());
    return false;
  }
  FileHandle file(created);
  bool ok = WriteAll(file.get(), bytes) && FlushFileBuffers(file.get());
  // The error code is read at once, before CloseHandle can change it; a close failure replaces it
  // only when the writes succeeded.
  DWORD code = ok ? 0 : GetLastError();
  if (!file.Close() && ok) {
    ok = false;
    code = GetLastError();
  }
  if (ok && !MoveFileExW(temporary.c_str(), target.c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    ok = false;
    code = GetLastError();
  }
  if (!ok) {
    error = SystemMessage(code);
    DeleteFileW(temporary.c_str());
  }
  return ok;
}

}  // namespace qmd::cli
