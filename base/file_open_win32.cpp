/*
 * Opens output files on Windows through handles. CreateOutputFile sends a typed name straight to
 * OpenChecked and a package name to OpenFromPackage, which builds the path part by part, refusing
 * any folder that is missing or a reparse point, before OpenChecked opens the last part.
 * OpenChecked looks at the attributes, opens without truncating, checks the handle with Writable,
 * empties it unless kept, and hands the handle to the C runtime as a FILE stream.
 */
#include <io.h>
#include <stdio.h>
#include <windows.h>

#include <fcntl.h>

#include <optional>

#include "base/file_open.h"
#include "base/output_name.h"
#include "base/utf16_win32.h"

namespace qmd {
namespace {

// Closes its HANDLE unless released; INVALID_HANDLE_VALUE, not null, marks no handle, matching
// what CreateFileW returns on failure.
class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  ~Handle() {
    if (valid()) CloseHandle(handle_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }
  HANDLE release() {
    const HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    return handle;
  }

 private:
  HANDLE handle_;
};

bool Refuse(std::string* why, const char* reason) {
  if (why != nullptr) *why = reason;
  return false;
}

// Opened with no access rights and every sharing mode, so it seldom clashes with another open;
// backup semantics lets a folder open too. Null when it cannot be opened.
std::optional<BY_HANDLE_FILE_INFORMATION> IdentityOf(const std::string& path) {
  const Handle file(CreateFileW(Utf16FromUtf8(path).c_str(), 0,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  BY_HANDLE_FILE_INFORMATION info{};
  if (!file.valid() || !GetFileInformationByHandle(file.get(), &info)) return std::nullopt;
  return info;
}

// What may be written over: a regular file on disk that is none of the files in use.
bool Writable(HANDLE file, const std::vector<std::string>& inUse, std::string* why) {
  BY_HANDLE_FILE_INFORMATION info{};
  // FILE_TYPE_DISK rules out pipes, consoles and character devices; a folder also counts as disk,
  // hence the attribute check after.
  if (GetFileType(file) != FILE_TYPE_DISK) return Refuse(why, "is not a regular file");
  if (!GetFileInformationByHandle(file, &info)) return Refuse(why, "cannot be read");
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return Refuse(why, "is a directory");
  for (const std::string& path : inUse) {
    const std::optional<BY_HANDLE_FILE_INFORMATION> used = IdentityOf(path);
    // Volume serial plus file index name one file, whatever path or hard link reaches it.
    if (used && used->dwVolumeSerialNumber == info.dwVolumeSerialNumber &&
        used->nFileIndexHigh == info.nFileIndexHigh && used->nFileIndexLow == info.nFileIndexLow) {
      return Refuse(why, "is a file of the update package in use");
    }
  }
  return true;
}

FileHandle OpenChecked(const std::wstring& path, bool noReparse, const OutputTarget& target,
                       std::string* why, bool* existed) {
  const std::vector<std::string>& inUse = target.inUse;
  const bool keep = target.keep;
  // INVALID_FILE_ATTRIBUTES means nothing is there or it cannot be looked at; either way the open
  // below decides.
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if (target.fresh) {
      if (existed != nullptr) *existed = true;
      Refuse(why, "File exists");
      return nullptr;
    }
    if (noReparse && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      Refuse(why, "is a symbolic link");
      return nullptr;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      Refuse(why, "is a directory");
      return nullptr;
    }
  }
  // Opened without truncating; emptied only once it has passed the checks.
  // A kept file is shared with other writers; each takes a lock to append.
  Handle file(CreateFileW(path.c_str(), keep ? GENERIC_READ | GENERIC_WRITE : GENERIC_WRITE,
                          keep ? FILE_SHARE_READ | FILE_SHARE_WRITE : FILE_SHARE_READ, nullptr,
                          target.fresh ? CREATE_NEW : OPEN_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL | (noReparse ? FILE_FLAG_OPEN_REPARSE_POINT : 0),
                          nullptr));
  // OPEN_ALWAYS creates or opens without truncating; CREATE_NEW, for fresh, fails with
  // ERROR_FILE_EXISTS on any name already there.
  if (!file.valid()) {
    // Made by another run between the look and the open.
    if (GetLastError() == ERROR_FILE_EXISTS && existed != nullptr) *existed = true;
    Refuse(why, GetLastError() == ERROR_ACCESS_DENIED ? "Permission denied" : "cannot be created");
    return nullptr;
  }
  if (!Writable(file.get(), inUse, why)) return nullptr;
  // Emptied by moving to offset 0 and cutting the file there; a kept file keeps its bytes so that
  // writers append to them.
  if (!keep && (SetFilePointer(file.get(), 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER ||
                !SetEndOfFile(file.get()))) {
    Refuse(why, "cannot be written");
    return nullptr;
  }
  // The C runtime takes the handle over: fclose closes it.
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file.get()),
                                 (keep ? _O_RDWR : _O_WRONLY) | _O_BINARY);
  if (fd < 0) {
    Refuse(why, "cannot be opened");
    return nullptr;
  }
  // Released only once the descriptor owns it, so the handle is closed once on every path.
  file.release();
  FileHandle stream(_fdopen(fd, "wb"));
  if (!stream) {
    // _close also closes the handle the descriptor took over.
    _close(fd);
    Refuse(why, "cannot be opened");
  }
  return stream;
}

FileHandle OpenFromPackage(const OutputTarget& target, std::string* why, bool* existed) {
  // A colon is a drive letter or a file's alternate stream: neither stays in the folder.
  const std::optional<std::vector<std::string>> parts =
      target.name.find(':') == std::string::npos ? PackageNameParts(target.name, "/\\")
                                                 : std::nullopt;
  // An empty folder is refused, which also keeps path.back() below from reading an empty string.
  if (!parts || target.folder.empty()) {
    Refuse(why, "is not a name inside the update package's folder");
    return nullptr;
  }
  std::wstring path = Utf16FromUtf8(target.folder);
  for (std::size_t i = 0; i < parts->size(); ++i) {
    // A separator is added only when the path does not already end with one, so "C:\" and "log"
    // give "C:\log".
    if (path.back() != L'\\' && path.back() != L'/') path += L'\\';
    path += Utf16FromUtf8((*parts)[i]);
    if (i + 1 == parts->size()) break;
    const DWORD attributes = GetFileAttributesW(path.c_str());
    // Each folder part must exist and be a folder; the last part is left for OpenChecked, which
    // may create it.
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      Refuse(why, "No such file or directory");
      return nullptr;
    }
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      Refuse(why, "leads through a symbolic link");
      return nullptr;
    }
  }
  return OpenChecked(path, true, target, why, existed);
}

}  // namespace

FileHandle CreateOutputFile(const OutputTarget& target, std::string* why, bool* existed) {
  if (target.kind == OutputName::FromPackage) return OpenFromPackage(target, why, existed);
  if (target.name.empty()) {
    Refuse(why, "No such file or directory");
    return nullptr;
  }
  return OpenChecked(Utf16FromUtf8(target.name), false, target, why, existed);
}

}  // namespace qmd
