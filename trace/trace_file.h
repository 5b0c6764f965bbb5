#pragma once
// The file a trace goes to. Each Append is one write call with no buffering
// in the process, so a crash or a kill leaves every record appended before
// it in the file; nothing is synced to disk, which would cost the update time.

#include <string>
#include <string_view>
#include <vector>

#include "base/file_open.h"

namespace qmd {

class TraceFile {
 public:
  // Creates or truncates `path` (a name the user typed) through the output
  // opener: never one of `inUse`, never a device or FIFO, never waiting for
  // a reader. On failure returns an empty TraceFile and says why in `error`.
  static TraceFile Create(const std::string& path, std::string& error,
                          std::vector<std::string> inUse = {});

  // As Create, but only a new file: a `path` that exists is left as it is
  // (with `existed` set).
  static TraceFile CreateNew(const std::string& path, std::string& error,
                             std::vector<std::string> inUse, bool& existed);

  TraceFile() = default;

  bool IsOpen() const { return file_ != nullptr; }
  // False when not every byte was written.
  bool Append(std::string_view text);

 private:
  explicit TraceFile(FileHandle file) : file_(std::move(file)) {}
  // Only its descriptor is written to: the stream's buffer is never used.
  FileHandle file_;
};

}  // namespace qmd
