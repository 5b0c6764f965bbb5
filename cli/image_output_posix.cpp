#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>

#include "cli/image_output.h"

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

struct FreeDeleter {
  void operator()(char* text) const { ::free(text); }
};

// The file that will be replaced: its real path and what it is now.
struct Target {
  std::string path;
  std::optional<struct stat> existing;
};

bool Fail(std::string& error, std::string text) {
  error = std::move(text);
  return false;
}

bool FindTarget(const std::string& path, const std::string& inputPath, Target& target,
                std::string& error) {
  struct stat link {};
  if (::lstat(path.c_str(), &link) != 0) {
    if (errno != ENOENT) return Fail(error, std::strerror(errno));
    target.path = path;
    return true;
  }
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    if (errno == ENOENT) return Fail(error, "a symbolic link to nothing; not written through");
    return Fail(error, std::strerror(errno));
  }
  if (S_ISDIR(info.st_mode)) return Fail(error, "a directory");
  if (!S_ISREG(info.st_mode)) {
    return Fail(error, "not a regular file (a device, FIFO or socket); left as it is");
  }
  struct stat input {};
  if (::stat(inputPath.c_str(), &input) == 0 && input.st_dev == info.st_dev &&
      input.st_ino == info.st_ino) {
    return Fail(error, "the firmware file itself");
  }
  // Replacing a file one may not write would be a surprise, even where the
  // folder allows it.
  if (::access(path.c_str(), W_OK) != 0) return Fail(error, std::strerror(errno));
  if (S_ISLNK(link.st_mode)) {
    // The file the link names is replaced; the link stays as it is.
    const std::unique_ptr<char, FreeDeleter> real(::realpath(path.c_str(), nullptr));
    if (!real) return Fail(error, std::strerror(errno));
    target.path = real.get();
  } else {
    target.path = path;
  }
  target.existing = info;
  return true;
}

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

mode_t NewFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0644 & ~mask;
}

}  // namespace

bool WriteImageFile(const std::string& path, const std::string& inputPath,
                    const FirmwareImage& image, std::string& error) {
  Target target;
  if (!FindTarget(path, inputPath, target, error)) return false;

  // Written beside the target and renamed over it.
  std::string temporary = target.path + ".XXXXXX";
  FileDescriptor fd(::mkostemp(temporary.data(), O_CLOEXEC));
  if (fd.get() < 0) return Fail(error, std::strerror(errno));
  const mode_t mode = target.existing ? target.existing->st_mode & 07777 : NewFileMode();
  // Owner and group are kept where the user may keep them (root: both; others:
  // a group of theirs); otherwise the new file is simply the user's own.
  const bool ownerKept =
      target.existing &&
      (::fchown(fd.get(), target.existing->st_uid, target.existing->st_gid) == 0 ||
       ::fchown(fd.get(), static_cast<uid_t>(-1), target.existing->st_gid) == 0);
  static_cast<void>(ownerKept);  // not kept: the file is simply the user's own
  bool ok = ::fchmod(fd.get(), mode) == 0 && WriteAll(fd.get(), image.bytes()) &&
            ::fsync(fd.get()) == 0;
  ok = fd.Close() == 0 && ok;
  if (ok) ok = ::rename(temporary.c_str(), target.path.c_str()) == 0;
  if (!ok) {
    error = std::strerror(errno);
    ::unlink(temporary.c_str());
  }
  return ok;
}

}  // namespace qmd::cli
