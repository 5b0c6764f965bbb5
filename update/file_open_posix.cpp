#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "update/file_open.h"

namespace qmd {

// Paths are bytes here; UTF-8 needs nothing done.
FileHandle CreateOutputFile(const std::string& utf8Path) {
  // Non-blocking, so that a FIFO opens (or fails) at once instead of waiting
  // for a reader; one that has a reader is refused all the same.
  const int fd = open(utf8Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  struct stat status {};
  if (fstat(fd, &status) != 0 || S_ISFIFO(status.st_mode)) {
    close(fd);
    return nullptr;
  }
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  FileHandle file(fdopen(fd, "wb"));
  if (!file) close(fd);
  return file;
}

}  // namespace qmd
