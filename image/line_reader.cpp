/*
 * Hands out lines from a buffer refilled by fread, or from the caller's memory. Next's fast path
 * takes a whole line already in place, and NextSlow handles skips, cuts, refills and a last line
 * without LF. The range begin_ to end_ is unread data, searched_ keeps bytes already known to be
 * LF-free from being scanned again, and capReachable_ lets the fast path skip the length test.
 */
#include "image/line_reader.h"

#include <algorithm>
#include <cstring>

namespace qmd {

LineReader::LineReader(std::FILE* file, std::size_t chunkSize, std::size_t maxLineLength)
    : file_(file),
      chunkSize_(std::max<std::size_t>(chunkSize, 1)),
      maxLineLength_(std::max<std::size_t>(maxLineLength, 1)),
      buffer_(chunkSize_),
      data_(buffer_.data()),
      capReachable_(buffer_.size() > maxLineLength_) {}

LineReader::LineReader(std::span<const char> bytes, std::size_t maxLineLength)
    : file_(nullptr),
      chunkSize_(1),
      maxLineLength_(std::max<std::size_t>(maxLineLength, 1)),
      data_(bytes.data()),
      end_(bytes.size()),
      atEnd_(true),
      capReachable_(bytes.size() > maxLineLength_) {}

std::string_view LineReader::TakeLine(std::size_t length, std::size_t consumed) {
  const std::string_view line(data_ + begin_, length);
  begin_ += consumed;
  searched_ = 0;
  return line;
}

bool LineReader::NextSlow(std::string_view& line) {
  truncated_ = false;
  for (;;) {
    const std::size_t pending = end_ - begin_;
    const char* start = data_ + begin_;
    const void* lf = pending > searched_
                         ? std::memchr(start + searched_, '\n', pending - searched_)
                         : nullptr;
    if (skipping_) {
      if (lf == nullptr) {
        begin_ = end_;
      } else {
        begin_ += static_cast<const char*>(lf) - start + 1;
        skipping_ = false;
      }
      searched_ = 0;
      // Once the skipped tail has ended, the loop goes on to the next line in the same call; while
      // it is still skipping, it refills.
      if (!skipping_) continue;
    } else if (lf != nullptr) {
      std::size_t length = static_cast<std::size_t>(static_cast<const char*>(lf) - start);
      const std::size_t consumed = length + 1;
      // Cut by the same rule whether or not the LF came in the same read.
      if (length > maxLineLength_) {
        line = TakeLine(maxLineLength_, consumed);
        truncated_ = true;
        return true;
      }
      if (length > 0 && start[length - 1] == '\r') --length;
      line = TakeLine(length, consumed);
      return true;
    } else if (pending > maxLineLength_) {
      // With no LF yet but more than the cap pending, the head goes out now and the rest is
      // dropped: cap 4 and 10 bytes pending give 4 bytes out, 6 dropped, then skipping up to the
      // next LF.
      line = TakeLine(maxLineLength_, pending);
      truncated_ = true;
      skipping_ = true;
      return true;
    } else {
      searched_ = pending;
    }

    if (atEnd_) {
      if (skipping_ || begin_ == end_) return false;
      // The last line of a file that does not end in LF.
      line = TakeLine(end_ - begin_, end_ - begin_);
      return true;
    }
    Fill();
  }
}

void LineReader::Fill() {
  const std::size_t pending = end_ - begin_;
  if (begin_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + begin_, pending);
    begin_ = 0;
    end_ = pending;
  }
  // Only a line longer than the buffer makes it grow.
  if (buffer_.size() - end_ <= chunkSize_ / 2) {
    // Doubles, or grows to the pending bytes plus one chunk, but never past cap+1, so the buffer
    // can always hold a line at the cap together with its LF.
    buffer_.resize(std::min(std::max(buffer_.size() * 2, end_ + chunkSize_),
                            std::max(maxLineLength_ + 1, buffer_.size())));
  }
  data_ = buffer_.data();
  capReachable_ = buffer_.size() > maxLineLength_;
  const std::size_t room = buffer_.size() - end_;
  const std::size_t got = std::fread(buffer_.data() + end_, 1, room, file_);
  end_ += got;
  // A short read marks the end; ferror tells a failure from an ordinary end of file.
  if (got < room) {
    atEnd_ = true;
    failed_ = std::ferror(file_) != 0;
  }
}

}  // namespace qmd
