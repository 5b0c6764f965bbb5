/*
 * Appends trace text straight to the file's descriptor on POSIX.
 */
#include <unistd.h>

#include <cerrno>

#include "trace/trace_file.h"

namespace qmd {

bool TraceFile::Append(std::string_view text) {
  if (!file_) return false;
  const int fd = ::fileno(file_.get());
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    // A signal interruption is retried, a partial write resumes after what went, and a zero-byte
    // write fails.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace qmd
