/*
 * Opens output files on POSIX through descriptors. CreateOutputFile sends a typed name to
 * OpenChecked from the working folder, and a package name to OpenFromPackage, which opens the
 * name's folders one by one below the package folder and passes only the last part on. OpenChecked
 * stats the target, opens it without truncating, checks the opened descriptor with Writable, and
 * only then empties it and wraps it in a FILE stream.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

#include "base/file_open.h"
#include "base/output_name.h"

namespace qmd {
namespace {

// Owns an fd until released; move assignment swaps, so the fd it held goes to the moved-from
// temporary and is closed when that temporary ends.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  Descriptor& operator=(Descriptor&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

bool Refuse(std::string* why, const char* reason) {
  if (why != nullptr) *why = reason;
  return false;
}

// Device and inode together name one file, so another path or a hard link to a file in use still
// matches.
bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// What may be written over: a regular file that is none of the files in use.
bool Writable(const struct stat& target, const std::vector<std::string>& inUse, std::string* why) {
  if (S_ISDIR(target.st_mode)) return Refuse(why, "is a directory");
  if (!S_ISREG(target.st_mode)) return Refuse(why, "is not a regular file");
  for (const std::string& path : inUse) {
    struct stat used {};
    // A file in use that cannot be stat'ed is passed over, not refused.
    if (::stat(path.c_str(), &used) == 0 && SameFile(used, target)) {
      return Refuse(why, "is a file of the update package in use");
    }
  }
  return true;
}

// Opens `name` below `dirFd` (or from the working folder with AT_FDCWD)
// without truncating; `noFollow` refuses a link as the last part.
FileHandle OpenChecked(int dirFd, const char* name, bool noFollow, const OutputTarget& target,
                       std::string* why, bool* existed) {
  const std::vector<std::string>& inUse = target.inUse;
  const bool keep = target.keep;
  struct stat before {};
  const int statFlags = noFollow ? AT_SYMLINK_NOFOLLOW : 0;
  // With noFollow a link is seen as itself, not as its target; ENOENT means the name is free and
  // the open below creates it.
  if (::fstatat(dirFd, name, &before, statFlags) == 0) {
    if (target.fresh) {
      if (existed != nullptr) *existed = true;
      Refuse(why, std::strerror(EEXIST));
      return nullptr;
    }
    if (noFollow && S_ISLNK(before.st_mode)) {
      Refuse(why, "is a symbolic link");
      return nullptr;
    }
    // Refused before it is opened: opening a device may already do something.
    if (!Writable(before, inUse, why)) return nullptr;
  } else if (errno != ENOENT) {
    Refuse(why, std::strerror(errno));
    return nullptr;
  }
  // O_NONBLOCK keeps the open from waiting on a FIFO; with fresh, O_EXCL makes the open itself
  // refuse a name made since the look.
  const int flags = (keep ? O_RDWR : O_WRONLY) | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC |
                    (noFollow ? O_NOFOLLOW : 0) | (target.fresh ? O_EXCL : 0);
  Descriptor fd(::openat(dirFd, name, flags, 0644));
  if (fd.get() < 0) {
    // Made by another run between the look and the open.
    if (errno == EEXIST && existed != nullptr) *existed = true;
    Refuse(why, errno == ELOOP ? "is a symbolic link" : std::strerror(errno));
    return nullptr;
  }
  // Checked again on what was opened, then emptied (unless kept): nothing is cut before.
  struct stat opened {};
  if (::fstat(fd.get(), &opened) != 0) {
    Refuse(why, std::strerror(errno));
    return nullptr;
  }
  if (!Writable(opened, inUse, why)) return nullptr;
  // O_NONBLOCK is cleared before the stream is made, so its writes wait rather than fail.
  const int status = ::fcntl(fd.get(), F_GETFL);
  if ((!keep && ::ftruncate(fd.get(), 0) != 0) || status < 0 ||
      ::fcntl(fd.get(), F_SETFL, status & ~O_NONBLOCK) != 0) {
    Refuse(why, std::strerror(errno));
    return nullptr;
  }
  // fdopen with "wb" does not truncate the descriptor's file; only the ftruncate above empties it.
  FileHandle file(::fdopen(fd.get(), "wb"));
  if (!file) {
    Refuse(why, std::strerror(errno));
    return nullptr;
  }
  // Released only after fdopen has succeeded; on every earlier return Descriptor closes the fd.
  fd.release();
  return file;
}

FileHandle OpenFromPackage(const OutputTarget& target, std::string* why, bool* existed) {
  const std::optional<std::vector<std::string>> parts = PackageNameParts(target.name, "/");
  if (!parts) {
    Refuse(why, "is not a name inside the update package's folder");
    return nullptr;
  }
  Descriptor folder(::open(target.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // Every part but the last is opened as a folder below the one before, with O_NOFOLLOW; a failed
  // open leaves -1 and ends the loop.
  for (std::size_t i = 0; folder.get() >= 0 && i + 1 < parts->size(); ++i) {
    folder = Descriptor(::openat(folder.get(), (*parts)[i].c_str(),
                                 O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  }
  if (folder.get() < 0) {
    Refuse(why, errno == ELOOP ? "leads through a symbolic link" : std::strerror(errno));
    return nullptr;
  }
  return OpenChecked(folder.get(), parts->back().c_str(), true, target, why, existed);
}

}  // namespace

FileHandle CreateOutputFile(const OutputTarget& target, std::string* why, bool* existed) {
  if (target.kind == OutputName::FromPackage) return OpenFromPackage(target, why, existed);
  // An empty typed name is refused as ENOENT before any system call.
  if (target.name.empty()) {
    Refuse(why, std::strerror(ENOENT));
    return nullptr;
  }
  return OpenChecked(AT_FDCWD, target.name.c_str(), false, target, why, existed);
}

}  // namespace qmd
