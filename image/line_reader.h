#pragma once
// Splits a file into lines through one reusable buffer: no allocation per line.

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <span>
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
  // Lines of bytes already in memory, which must outlive the reader: a file
  // read once for its hash is converted from the same bytes.
  explicit LineReader(std::span<const char> bytes, std::size_t maxLineLength = kMaxLineLength);

  // The next line without its LF or CR LF. The view lives until the next call.
  // False at the end of the file or when reading fails (see failed()).
  bool Next(std::string_view& line) {
    // Inline for the common case, a whole line waiting in the buffer.
    if (!skipping_ && searched_ == 0 && begin_ < end_) {
      const char* start = data_ + begin_;
      if (const void* lf = std::memchr(start, '\n', end_ - begin_); lf != nullptr) {
        std::size_t length = static_cast<std::size_t>(static_cast<const char*>(lf) - start);
        if (!capReachable_ || length <= maxLineLength_) {
          begin_ += length + 1;
          if (length > 0 && start[length - 1] == '\r') --length;
          truncated_ = false;
          line = std::string_view(start, length);
          return true;
        }
      }
    }
    return NextSlow(line);
  }

  bool truncated() const { return truncated_; }
  bool failed() const { return failed_; }

 private:
  bool NextSlow(std::string_view& line);
  void Fill();
  std::string_view TakeLine(std::size_t length, std::size_t consumed);

  std::FILE* file_;
  std::size_t chunkSize_;
  std::size_t maxLineLength_;
  std::vector<char> buffer_;
  const char* data_;  // buffer_'s bytes, or the caller's
  std::size_t begin_ = 0;     // first byte of the pending line
  std::size_t searched_ = 0;  // bytes of the pending line known to hold no LF
  std::size_t end_ = 0;
  bool atEnd_ = false;
  bool failed_ = false;
  bool truncated_ = false;
  bool skipping_ = false;  // discarding the tail of a truncated line
  // Whether a line in the buffer can be longer than the cap at all: tested
  // once per buffer, not per line.
  bool capReachable_ = false;
};

}  // namespace qmd
