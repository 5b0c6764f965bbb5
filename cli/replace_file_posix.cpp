/*
 * Replaces a file in one step on POSIX. The bytes go to a mkostemp file beside the target and are
 * synced, then the file is renamed over the target, so the rename is the only change a reader
 * sees.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cli/replace_file.h"

namespace qmd::cli {
namespace {

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() { Close(); }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }
  int Close() {
    const int result = fd_ >= 0 ? ::close(fd_) : 0;
    fd_ = -1;
    return result;
  }

 private:
  int fd_;
};

bool WriteAll(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace

bool WriteReplacing(const std::string& path, std::span<const std::uint8_t> bytes, std::string& error) {
  std::string temporary = path + ".XXXXXX";
  FileDescriptor fd(::mkostemp(temporary.data(), O_CLOEXEC));
  if (fd.get() < 0) {
    error = std::strerror(errno);
    return false;
  }
  // The umask can only be read by setting it, so it is set to 0 and put back at once; the file
  // then gets the mode a newly created file would, instead of mkostemp's 0600.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  bool ok = ::fchmod(fd.get(), 0666 & ~mask) == 0 && WriteAll(fd.get(), bytes) &&
            ::fsync(fd.get()) == 0;
  // Close runs even after a failure, and a failed close counts as a failure too.
  ok = fd.Close() == 0 && ok;
  if (ok) ok = ::rename(temporary.c_str(), path.c_str()) == 0;
  if (!ok) {
    error = std::strerror(errno);
    ::unlink(temporary.c_str());
  }
  return ok;
}

}  // namespace qmd::cli
