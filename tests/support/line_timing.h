#pragma once
// The logger's timing contract, checked on what the host did on the line
// with a manual clock: both buffers purged before the first write, 100 ms
// from a break byte to its request, 100 ms from a request to the read of its
// answer, 1000 ms and one 100 ms poll from a block to the first read of its
// echo, 1000 ms and 1 ms from the erase to the first block, and 1 ms from the
// last read of an echo to the next block. The numbers are written out here,
// apart from the code under test. A manual clock is exact; each pause may
// run at most kTimingSlackMs over, so a pause stretched beyond reason shows too.

#include <cstdint>
#include <string>
#include <vector>

#include "link/clock.h"
#include "link/serial_port.h"

namespace qmd::test {

inline constexpr std::uint64_t kTimingSlackMs = 10;

struct LineEvent {
  enum class Kind { Discard, Write, Read };
  Kind kind = Kind::Write;
  std::uint64_t atMs = 0;
  std::vector<std::uint8_t> bytes;  // a write's bytes
  int result = 0;                   // the write's count or the discard's selector
};

// Notes every call on `inner` with the clock's time, then passes it on.
class TimedLine final : public PortDevice {
 public:
  TimedLine(SerialPort inner, Clock& clock, std::vector<LineEvent>& events)
      : inner_(std::move(inner)), clock_(clock), events_(events) {}

  int Write(std::span<const std::uint8_t> data) override {
    const std::uint64_t at = clock_.NowMs();
    const int result = inner_.device()->Write(data);
    events_.push_back({LineEvent::Kind::Write, at, {data.begin(), data.end()}, result});
    return result;
  }
  int Read(std::span<std::uint8_t> buffer) override {
    events_.push_back({LineEvent::Kind::Read, clock_.NowMs(), {}, 0});
    return inner_.device()->Read(buffer);
  }
  bool Discard(int which) override {
    events_.push_back({LineEvent::Kind::Discard, clock_.NowMs(), {}, which});
    return inner_.device()->Discard(which);
  }
  int OutputQueued() override { return inner_.device()->OutputQueued(); }

 private:
  SerialPort inner_;
  Clock& clock_;
  std::vector<LineEvent>& events_;
};

// Every way `events` break the contract; empty when they keep it.
inline std::vector<std::string> TimingFaults(const std::vector<LineEvent>& events) {
  using Kind = LineEvent::Kind;
  std::vector<std::string> faults;
  const auto gap = [&faults](const char* what, std::uint64_t from, std::uint64_t to,
                             std::uint64_t pause) {
    if (to < from + pause || to > from + pause + kTimingSlackMs) {
      faults.push_back(std::string(what) + ": " + std::to_string(to - from) + " ms at " +
                       std::to_string(to) + " ms, expected " + std::to_string(pause));
    }
  };

  bool purgedOut = false;
  bool purgedIn = false;
  const LineEvent* lastWrite = nullptr;  // the last write the line took in full
  const LineEvent* lastRead = nullptr;
  bool readSinceWrite = false;
  for (const LineEvent& e : events) {
    if (e.kind == Kind::Discard) {
      (e.result == 0 ? purgedOut : purgedIn) = true;
      continue;
    }
    if (e.kind == Kind::Read) {
      if (lastWrite != nullptr && !readSinceWrite) {
        const bool block = lastWrite->bytes.size() == 1031;
        gap(block ? "block to the first read of its echo" : "request to the read of its answer",
            lastWrite->atMs, e.atMs, block ? 1000 + 100 : 100);
      }
      readSinceWrite = true;
      lastRead = &e;
      continue;
    }
    if (lastWrite == nullptr && !(purgedOut && purgedIn)) {
      faults.push_back("the first write came before both buffers were purged");
    }
    const bool isBreak = e.bytes.size() == 1 && e.bytes[0] == 0x00;
    if (lastWrite != nullptr) {
      const std::vector<std::uint8_t>& before = lastWrite->bytes;
      const bool afterBreak = before.size() == 1 && before[0] == 0x00;
      const bool afterErase = before.size() == 7 && before[1] == 0xC5;
      if (afterBreak) {
        gap("break to request", lastWrite->atMs, e.atMs, 100);
      } else if (afterErase) {
        gap("erase to the first block", lastWrite->atMs, e.atMs, 1000 + 1);
      } else if (before.size() == 1031 && isBreak && lastRead != nullptr && readSinceWrite) {
        gap("last read of an echo to the next block", lastRead->atMs, e.atMs, 1);
      }
    }
    // A write the line did not take ends the update; what follows is not timed.
    if (e.result != static_cast<int>(e.bytes.size())) break;
    lastWrite = &e;
    readSinceWrite = false;
  }
  return faults;
}

}  // namespace qmd::test
