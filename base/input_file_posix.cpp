#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/input_file.h"

namespace qmd {
namespace {

InputFile Refuse(std::string* why, const char* reason) {
  if (why != nullptr) *why = reason;
  return nullptr;
}

}  // namespace

InputFile OpenInputFile(const std::string& path, std::string* why) {
  // O_NONBLOCK: opening a FIFO without a writer would wait for one. It stays
  // set: a regular file ignores it, and an odd one fails a read, not hangs it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return Refuse(why, std::strerror(errno));
  struct stat info {};
  const char* problem = nullptr;
  if (::fstat(fd, &info) != 0) {
    problem = std::strerror(errno);
  } else if (S_ISDIR(info.st_mode)) {
    problem = "is a directory";
  } else if (!S_ISREG(info.st_mode)) {
    problem = "is not a regular file";
  } else if (static_cast<std::uint64_t>(info.st_size) > kMaxInputFileSize) {
    problem = "is larger than 256 MiB";
  }
  std::FILE* file = problem == nullptr ? ::fdopen(fd, "rb") : nullptr;
  if (file == nullptr) {
    if (problem == nullptr) problem = std::strerror(errno);
    ::close(fd);
    return Refuse(why, problem);
  }
  return InputFile(file);
}

}  // namespace qmd
