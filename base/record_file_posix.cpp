#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "base/record_file.h"

namespace qmd {
namespace {

// flock is held by the open file, so a second program, and a second handle
// in this one, waits for it.
class ExclusiveLock {
 public:
  explicit ExclusiveLock(int fd) : fd_(fd) {
    while (::flock(fd_, LOCK_EX) != 0) {
      if (errno != EINTR) {
        locked_ = false;
        break;
      }
    }
  }
  ~ExclusiveLock() {
    if (locked_) ::flock(fd_, LOCK_UN);
  }
  ExclusiveLock(const ExclusiveLock&) = delete;
  ExclusiveLock& operator=(const ExclusiveLock&) = delete;
  bool locked() const { return locked_; }

 private:
  int fd_;
  bool locked_ = true;
};

bool Fail(std::string* why, int error) {
  if (why != nullptr) *why = std::strerror(error);
  return false;
}

}  // namespace

bool RecordFile::Append(std::string_view line, std::string* why) {
  if (!file_) return Fail(why, EBADF);
  const std::lock_guard thread(*threads_);
  const int fd = ::fileno(file_.get());
  const ExclusiveLock lock(fd);
  if (!lock.locked()) return Fail(why, errno);
  struct stat now {};
  if (::fstat(fd, &now) != 0) return Fail(why, errno);
  const off_t start = now.st_size;
  std::string text;
  char last = '\n';
  if (start > 0 && ::pread(fd, &last, 1, start - 1) != 1) return Fail(why, errno);
  if (last != '\n') text = "\n";
  text.append(line);
  // One write: a reader never sees half a record that is still coming.
  std::string_view rest = text;
  off_t at = start;
  while (!rest.empty()) {
    const ssize_t n = ::pwrite(fd, rest.data(), rest.size(), at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int error = n < 0 ? errno : ENOSPC;
      // Whatever part got there is taken back: the file ends on a whole line.
      while (::ftruncate(fd, start) != 0 && errno == EINTR) {
      }
      return Fail(why, error);
    }
    rest.remove_prefix(static_cast<std::size_t>(n));
    at += n;
  }
  return true;
}

}  // namespace qmd
