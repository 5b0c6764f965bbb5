#include "sim/sim_loop.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <deque>

namespace qmd {
namespace {

// While no host holds the terminal, the master reports a hang-up at once (and
// so does a device that hung up); look again this often for a host that opens
// it. Short, because the break byte that a new host sends first is stamped
// when it is seen.
constexpr std::uint64_t kIdleLookUs = 5'000;

class SimLoop {
 public:
  SimLoop(SimLine& line, Responder& responder, bool exitOnClose, const SimStopSignals& stop)
      : line_(line), responder_(responder), exitOnClose_(exitOnClose), stop_(stop),
        origin_(std::chrono::steady_clock::now()) {}

  SimEnd Run();

 private:
  std::uint64_t NowUs() const {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                          std::chrono::steady_clock::now() - origin_)
                                          .count());
  }
  // Writes the answer bytes that are due; false when the terminal has no room.
  bool SendDue();
  // Feeds what the host wrote to the responder; false when nothing could be read.
  bool TakeInput();
  int Wait(short events, std::uint64_t timeoutUs);
  bool CutDue() const {
    const auto cut = responder_.CutAtUs();
    return cut && *cut <= NowUs();
  }

  SimLine& line_;
  Responder& responder_;
  bool exitOnClose_;
  const SimStopSignals& stop_;
  std::chrono::steady_clock::time_point origin_;
  std::deque<TimedByte> outgoing_;
  bool talked_ = false;
  short revents_ = 0;
};

bool SimLoop::SendDue() {
  std::array<std::uint8_t, 4096> chunk{};
  const std::uint64_t now = NowUs();
  std::size_t count = 0;
  while (count < chunk.size() && count < outgoing_.size() && outgoing_[count].readyUs <= now) {
    chunk[count] = outgoing_[count].value;
    ++count;
  }
  if (count == 0) return true;
  const ssize_t written = ::write(line_.fd(), chunk.data(), count);
  if (written > 0) {
    outgoing_.erase(outgoing_.begin(), outgoing_.begin() + written);
    return true;
  }
  if (written < 0 && errno != EAGAIN && errno != EINTR) outgoing_.clear();  // the host is gone
  return false;
}

bool SimLoop::TakeInput() {
  std::array<std::uint8_t, 4096> buffer{};
  const ssize_t count = ::read(line_.fd(), buffer.data(), buffer.size());
  if (count <= 0) return false;
  talked_ = true;
  responder_.Receive(std::span(buffer).first(static_cast<std::size_t>(count)), NowUs(), outgoing_);
  return true;
}

int SimLoop::Wait(short events, std::uint64_t timeoutUs) {
  timespec timeout{static_cast<time_t>(timeoutUs / 1'000'000),
                   static_cast<long>(timeoutUs % 1'000'000) * 1000};
  pollfd fd{line_.fd(), events, 0};
  const int ready = ::ppoll(events != 0 ? &fd : nullptr, events != 0 ? 1 : 0,
                            timeoutUs == UINT64_MAX ? nullptr : &timeout, stop_.waitMask());
  revents_ = ready > 0 ? fd.revents : 0;
  return ready;
}

SimEnd SimLoop::Run() {
  while (!stop_.requested()) {
    if (line_.fd() < 0) {  // a device that is not there yet
      Wait(0, kIdleLookUs);
      line_.Rearm();
      continue;
    }
    if (CutDue()) {
      line_.HangUp();
      return SimEnd::CablePulled;
    }
    const bool roomLeft = SendDue();
    std::uint64_t timeoutUs = UINT64_MAX;
    const std::uint64_t now = NowUs();
    if (!outgoing_.empty() && roomLeft) {
      timeoutUs = outgoing_.front().readyUs > now ? outgoing_.front().readyUs - now : 0;
    }
    if (const auto cut = responder_.CutAtUs()) {
      timeoutUs = std::min(timeoutUs, *cut > now ? *cut - now : 0);
    }
    const short events = static_cast<short>(POLLIN | (roomLeft ? 0 : POLLOUT));
    if (Wait(events, timeoutUs) < 0) {
      if (errno == EINTR) continue;
      return SimEnd::Failed;
    }
    if ((revents_ & POLLIN) != 0 && TakeInput()) {
      if (!responder_.Failure().empty()) {
        line_.HangUp();
        return SimEnd::GaveUp;
      }
      if (CutDue()) {
        line_.HangUp();
        return SimEnd::CablePulled;
      }
      continue;
    }
    if ((revents_ & (POLLHUP | POLLERR)) != 0) {
      // No host holds the terminal: what was still on its way is lost with it.
      outgoing_.clear();
      if (exitOnClose_ && talked_) return SimEnd::HostClosed;
      Wait(0, kIdleLookUs);
      line_.Rearm();
    }
  }
  return SimEnd::Stopped;
}

}  // namespace

SimEnd RunSimLoop(SimLine& line, Responder& responder, bool exitOnClose,
                  const SimStopSignals& stop) {
  return SimLoop(line, responder, exitOnClose, stop).Run();
}

}  // namespace qmd
