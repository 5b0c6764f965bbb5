#pragma once
// The recorded logger in memory: a PortDevice that checks every write against
// the trace's next request and answers as the logger did, on the port's clock.
// With a manual clock a whole recorded update replays in milliseconds.

#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "link/clock.h"
#include "link/serial_port.h"
#include "trace/replay_script.h"
#include "update/update_command.h"

namespace qmd {

// How far a replay got; shared by the port and whoever runs the replay.
struct ReplayProgress {
  std::size_t requestsMatched = 0;
  std::string mismatch;  // the report of the first request that differed; empty if none
};

// Strict: the first write that differs from its recorded request is
// reported, fails, and leaves the line dead. The script, clock and progress
// must outlive the port.
class ReplayPort final : public PortDevice {
 public:
  ReplayPort(const ReplayScript& script, Clock& clock, ReplayProgress& progress)
      : script_(script), clock_(clock), progress_(progress) {}

  int Write(std::span<const std::uint8_t> data) override;
  int Read(std::span<std::uint8_t> buffer) override;
  bool Discard(int which) override;
  int OutputQueued() override { return Dead() ? -1 : 0; }

 private:
  struct Arrival {
    std::uint64_t atMs;
    std::uint8_t value;
  };
  bool Dead() const { return dead_ || (deadAtMs_ && clock_.NowMs() >= *deadAtMs_); }

  const ReplayScript& script_;
  Clock& clock_;
  ReplayProgress& progress_;
  std::deque<Arrival> incoming_;
  std::optional<std::uint64_t> deadAtMs_;
  bool dead_ = false;
};

// Finds and opens the recorded port with the recorded results.
class ReplayPortAccess final : public PortAccess {
 public:
  ReplayPortAccess(const ReplayScript& script, LinkServices services, ReplayProgress& progress)
      : script_(script), services_(std::move(services)), progress_(progress) {}

  int FindDevicePort() override { return script_.findResult; }
  int OpenDevicePort(int portNumber, SerialPort& port) override;

 private:
  const ReplayScript& script_;
  LinkServices services_;
  ReplayProgress& progress_;
};

}  // namespace qmd
