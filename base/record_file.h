#pragma once
// A file of records, one line each, that several programs may add to at
// once: each record is written whole at the end under an exclusive lock on
// the file, and what is there already is never emptied.

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/file_open.h"

namespace qmd {

class RecordFile {
 public:
  // Opens or creates `path` (a name the user typed) through the output
  // opener, keeping what it holds: never one of `inUse`, never a device or
  // FIFO. On failure returns a closed RecordFile and says why in `error`.
  static RecordFile Open(const std::string& path, std::string& error,
                         std::vector<std::string> inUse = {});

  RecordFile() = default;

  bool IsOpen() const { return file_ != nullptr; }

  // Adds `line` (its newline included) in one write at the file's end, under
  // an exclusive lock. A write cut short (a full disk) is cut back to where
  // the record began, so the file always ends on a whole line: false, with
  // `why`, when the record is not in the file. A file left ending inside a
  // line gets a newline first, so the new record stands on its own line.
  bool Append(std::string_view line, std::string* why = nullptr);

 private:
  explicit RecordFile(FileHandle file)
      : file_(std::move(file)), threads_(std::make_unique<std::mutex>()) {}
  // Only its descriptor (handle) is written to: the stream's buffer is never used.
  FileHandle file_;
  // The file's lock belongs to the open file, which this program's threads
  // share: it keeps other programs out, this keeps the threads apart.
  std::unique_ptr<std::mutex> threads_;
};

}  // namespace qmd
