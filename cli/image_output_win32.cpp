#include <windows.h>

#include <memory>
#include <type_traits>

#include "cli/image_output.h"
#include "cli/replace_file.h"
#include "base/utf16_win32.h"

namespace qmd::cli {
namespace {

struct HandleCloser {
  void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using Handle = std::unique_ptr<std::remove_pointer_t<HANDLE>, HandleCloser>;

bool Fail(std::string& error, std::string text) {
  error = std::move(text);
  return false;
}

// Opened to ask what it is, never to read or write; a folder opens too.
Handle OpenToQuery(const std::wstring& path) {
  const HANDLE raw = CreateFileW(path.c_str(), 0,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  return Handle(raw == INVALID_HANDLE_VALUE ? nullptr : raw);
}

bool SameFile(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
  return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
         a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
}

// The path a link names, so that the file is replaced and the link stays.
std::string FinalPath(HANDLE file, const std::string& fallback) {
  std::wstring path(MAX_PATH, L'\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    const DWORD length = GetFinalPathNameByHandleW(file, path.data(),
                                                   static_cast<DWORD>(path.size()), 0);
    if (length == 0) return fallback;
    if (length < path.size()) {
      path.resize(length);
      return Utf8FromUtf16(path);
    }
    path.resize(length + 1);
  }
  return fallback;
}

// Where the image may go: `path` itself or, for a link, the file it names.
// False with `error` set when the output is refused.
bool FindTarget(const std::string& path, const std::string& inputPath, std::string& target,
                std::string& error) {
  const std::wstring wide = Utf16FromUtf8(path);
  const Handle existing = OpenToQuery(wide);
  if (!existing) {
    const DWORD code = GetLastError();
    if (code != ERROR_FILE_NOT_FOUND) {
      return Fail(error, code == ERROR_ACCESS_DENIED ? "Permission denied" : "cannot be opened");
    }
    target = path;
    return true;
  }
  if (GetFileType(existing.get()) != FILE_TYPE_DISK) {
    return Fail(error, "not a regular file (a device, FIFO or socket); left as it is");
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(existing.get(), &info)) return Fail(error, "cannot be opened");
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return Fail(error, "a directory");
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) return Fail(error, "read-only");
  if (const Handle input = OpenToQuery(Utf16FromUtf8(inputPath))) {
    BY_HANDLE_FILE_INFORMATION inputInfo{};
    if (GetFileInformationByHandle(input.get(), &inputInfo) && SameFile(info, inputInfo)) {
      return Fail(error, "the firmware file itself");
    }
  }
  const DWORD linkAttributes = GetFileAttributesW(wide.c_str());
  const bool link = linkAttributes != INVALID_FILE_ATTRIBUTES &&
                    (linkAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  target = link ? FinalPath(existing.get(), path) : path;
  return true;
}

}  // namespace

bool WriteImageFile(const std::string& path, const std::string& inputPath,
                    const FirmwareImage& image, std::string& error) {
  // The handles of the checks are closed before the rename: a file still
  // open may not be replaced.
  std::string target;
  return FindTarget(path, inputPath, target, error) && WriteReplacing(target, image.bytes(), error);
}

}  // namespace qmd::cli
