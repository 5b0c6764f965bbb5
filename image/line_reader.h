#pragma once
// Splits a file into lines through one reusable buffer: no allocation per line.

#include <cstddef>
#include <cstdio>
#include <string_view>
#include <vector>

namespace qmd {

class LineReader {
 public:
  static constexpr std::size_t kChunkSize = 256 * 1024;
  // A line with more bytes than this before its LF is handed out cut to this
  // length and flagged as truncated; the rest of it is skipped. Bounds memory
  // on a file with no line ends.
  static constexpr std::size_t kMaxLineLength = 16 * 1024 * 1024;

  // `file` stays owned by the caller and should be opened in binary mode.
  explicit LineReader(std::FILE* file, std::size_t chunkSize = kChunkSize,
                      std::size_t maxLineLength = kMaxLineLength);

  // The next line without its LF or CR LF. The view lives until the next call.
  // False at the end of the file or when reading fails (see failed()).
  bool Next(std::string_view& line);

  bool truncated() const { return truncated_; }
  bool failed() const { return failed_; }

 private:
  void Fill();
  std::string_view TakeLine(std::size_t length, std::size_t consumed);

  std::FILE* file_;
  std::size_t chunkSize_;
  std::size_t maxLineLength_;
  std::vector<char> buffer_;
  std::size_t begin_ = 0;     // first byte of the pending line
  std::size_t searched_ = 0;  // bytes of the pending line known to hold no LF
  std::size_t end_ = 0;
  bool atEnd_ = false;
  bool failed_ = false;
  bool truncated_ = false;
  bool skipping_ = false;  // discarding the tail of a truncated line
};

}  // namespace qmd
