#pragma once
// What a recorded update tells its trace: every open, purge, write, read and
// close at the transport's seam, in the order they happen.

#include <cstdint>
#include <span>
#include <string_view>

namespace qmd {

class TraceSink {
 public:
  virtual ~TraceSink() = default;
  // The port found for the update: its number, -1 none, -2 several.
  virtual void Find(int result) = 0;
  // The update's open of `device` (port `portNumber`) with the logger's line
  // settings, and its transport result.
  virtual void Open(int portNumber, std::string_view device, int result) = 0;
  virtual void Purge(int which, bool result) = 0;
  // `data` is what the host handed to the line; `result` what the write returned.
  virtual void Write(std::span<const std::uint8_t> data, int result) = 0;
  // `data` is what the read brought, `maxBytes` what it asked for.
  virtual void Read(std::size_t maxBytes, std::span<const std::uint8_t> data, int result) = 0;
  virtual void Close() = 0;
};

}  // namespace qmd
