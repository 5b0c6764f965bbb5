#pragma once
// The file a trace goes to. Each Append is one write call with no buffering
// in the process, so a crash or a kill leaves every record appended before
// it in the file; nothing is synced to disk, which would cost the update time.

#include <string>
#include <string_view>

namespace qmd {

class TraceFile {
 public:
  // Creates or truncates `path`. On failure returns an empty TraceFile and
  // says why in `error`. Never waits for a reader (a FIFO without one fails).
  static TraceFile Create(const std::string& path, std::string& error);

  TraceFile() = default;
  TraceFile(TraceFile&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  TraceFile& operator=(TraceFile&& other) noexcept;
  TraceFile(const TraceFile&) = delete;
  TraceFile& operator=(const TraceFile&) = delete;
  ~TraceFile();

  bool IsOpen() const { return fd_ >= 0; }
  // False when not every byte was written.
  bool Append(std::string_view text);

 private:
  explicit TraceFile(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace qmd
