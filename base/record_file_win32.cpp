/*
 * Appends one record on Windows: the C stream's descriptor is turned into its handle, a lock over
 * the whole file keeps other programs out while the mutex keeps this program's threads apart, and
 * the record is written at the size read under that lock.
 */
#include <windows.h>

#include <io.h>

#include <string>

#include "base/record_file.h"

namespace qmd {
namespace {

// The whole file's range, locked by this handle until it is given back.
class ExclusiveLock {
 public:
  explicit ExclusiveLock(HANDLE file) : file_(file) {
    // MAXDWORD by MAXDWORD bytes from offset zero covers every range the file can reach; without
    // LOCKFILE_FAIL_IMMEDIATELY the call waits for another holder.
    locked_ = LockFileEx(file_, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &overlapped_) != 0;
  }
  ~ExclusiveLock() {
    if (locked_) UnlockFileEx(file_, 0, MAXDWORD, MAXDWORD, &overlapped_);
  }
  ExclusiveLock(const ExclusiveLock&) = delete;
  ExclusiveLock& operator=(const ExclusiveLock&) = delete;
  bool locked() const { return locked_; }

 private:
  HANDLE file_;
  OVERLAPPED overlapped_{};
  bool locked_ = false;
};

bool Fail(std::string* why, const char* text) {
  if (why != nullptr) *why = text;
  return false;
}

bool Seek(HANDLE file, LONGLONG to) {
  LARGE_INTEGER at;
  at.QuadPart = to;
  return SetFilePointerEx(file, at, nullptr, FILE_BEGIN) != 0;
}

}  // namespace

bool RecordFile::Append(std::string_view line, std::string* why) {
  if (!file_) return Fail(why, "not open");
  const std::lock_guard thread(*threads_);
  const HANDLE file = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file_.get())));
  const ExclusiveLock lock(file);
  if (!lock.locked()) return Fail(why, "cannot be locked");
  LARGE_INTEGER size;
  if (!GetFileSizeEx(file, &size)) return Fail(why, "cannot be read");
  // The end is read only once the lock is held, so two programs never both write at one offset.
  const LONGLONG start = size.QuadPart;
  std::string text;
  if (start > 0) {
    char last = '\n';
    DWORD got = 0;
    if (!Seek(file, start - 1) || !ReadFile(file, &last, 1, &got, nullptr) || got != 1) {
      return Fail(why, "cannot be read");
    }
    if (last != '\n') text = "\n";
  }
  text.append(line);
  if (!Seek(file, start)) return Fail(why, "cannot be written");
  DWORD written = 0;
  const BOOL ok =
      WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  // A short write, 10 of 30 bytes say, is cut back by moving the end of the file to start.
  if (!ok || written != text.size()) {
    const DWORD error = GetLastError();
    // Whatever part got there is taken back: the file ends on a whole line.
    if (Seek(file, start)) SetEndOfFile(file);
    return Fail(why, error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL
                         ? "No space left on device"
                         : "cannot be written");
  }
  return true;
}

}  // namespace qmd
