/*
 * Stands in for a logger's port in tests. Each device made by MakeDevice forwards its writes and
 * reads to one ScriptedLine, which records each of them with the clock's time. A read first moves
 * every scripted answer whose write count and time have both been reached into a queue. It then
 * hands out as much of that queue as the buffer holds. Forced write results and a read failure
 * replace the real results.
 */
#include "scripted_line.h"

#include <algorithm>

namespace qmd::test {

class ScriptedDevice final : public PortDevice {
 public:
  explicit ScriptedDevice(ScriptedLine& line) : line_(line) {}
  int Write(std::span<const std::uint8_t> data) override { return line_.OnWrite(data); }
  int Read(std::span<std::uint8_t> buffer) override { return line_.OnRead(buffer); }
  // Discarding reports success but leaves queued answers in place.
  bool Discard(int) override { return true; }
  int OutputQueued() override { return 0; }

 private:
  ScriptedLine& line_;
};

void ScriptedLine::Answer(int afterWrites, Bytes bytes, std::uint64_t atMs) {
  pending_.push_back({afterWrites, atMs, std::move(bytes)});
}

void ScriptedLine::ForceWriteResult(int writeNumber, int result) {
  forcedWrites_[writeNumber] = result;
}

std::unique_ptr<PortDevice> ScriptedLine::MakeDevice() {
  return std::make_unique<ScriptedDevice>(*this);
}

int ScriptedLine::OnWrite(std::span<const std::uint8_t> data) {
  writes_.push_back({clock_.NowMs(), Bytes(data.begin(), data.end())});
  // After the push, the count is this write's 1-based number, so ForceWriteResult(1, -1) makes the
  // first write report -1.
  const auto forced = forcedWrites_.find(static_cast<int>(writes_.size()));
  return forced != forcedWrites_.end() ? forced->second : static_cast<int>(data.size());
}

void ScriptedLine::Release() {
  const int written = static_cast<int>(writes_.size());
  const std::uint64_t now = clock_.NowMs();
  auto due = [&](const Pending& p) { return p.afterWrites <= written && p.atMs <= now; };
  for (const Pending& p : pending_) {
    if (due(p)) readable_.insert(readable_.end(), p.bytes.begin(), p.bytes.end());
  }
  std::erase_if(pending_, due);
}

int ScriptedLine::OnRead(std::span<std::uint8_t> buffer) {
  // A nonzero failure code skips release and consumption, but the read is still recorded.
  int result = readFailure_;
  if (result == 0) {
    Release();
    const std::size_t n = std::min(buffer.size(), readable_.size());
    std::copy_n(readable_.begin(), n, buffer.begin());
    readable_.erase(readable_.begin(), readable_.begin() + static_cast<std::ptrdiff_t>(n));
    result = static_cast<int>(n);
  }
  reads_.push_back({clock_.NowMs(), buffer.size(), result});
  return result;
}

}  // namespace qmd::test
