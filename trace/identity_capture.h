#pragma once
// Keeps the logger's identification answer as it passes the transport's seam,
// for the update's record.

#include <cstdint>
#include <span>
#include <vector>

#include "device/frame.h"
#include "trace/trace_sink.h"

namespace qmd {

class IdentityCapture final : public TraceSink {
 public:
  void Find(int) override {}
  void Open(int, std::string_view, int) override {}
  void Purge(int, bool) override {}
  void Write(std::span<const std::uint8_t> data, int) override {
    // The identify request is a frame of its own: SOH, then the command.
    awaitingAnswer_ = data.size() > 1 && data[1] == kCmdIdentify;
  }
  void Read(std::size_t, std::span<const std::uint8_t> data, int) override {
    if (!awaitingAnswer_) return;
    awaitingAnswer_ = false;
    answer_.assign(data.begin(), data.end());
  }
  void Close() override {}

  // The answer's eight data bytes; empty until a full answer came.
  std::vector<std::uint8_t> DataBytes() const {
    if (answer_.size() < kDataFirst + kDataSize) return {};
    return {answer_.begin() + kDataFirst, answer_.begin() + kDataFirst + kDataSize};
  }

 private:
  static constexpr std::size_t kDataFirst = 5;
  static constexpr std::size_t kDataSize = 8;
  bool awaitingAnswer_ = false;
  std::vector<std::uint8_t> answer_;
};

}  // namespace qmd
