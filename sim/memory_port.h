#pragma once
// The in-memory line to an emulated logger: a PortDevice that hands what the
// host writes to a LoggerModel and lets the logger's answer be read once the
// clock says it has arrived.

#include <cstdint>
#include <deque>
#include <span>
#include <vector>

#include "link/clock.h"
#include "link/serial_port.h"
#include "sim/logger_model.h"

namespace qmd {

struct MemoryPortOptions {
  // Pace both directions at 19200 baud 8N2 (11 bits a byte); otherwise the
  // answer is readable the moment the request is written.
  bool paced = false;
  // When the rest of a split answer (LoggerOptions::partialAnswerCommand)
  // arrives, after the last byte of its first part.
  std::uint32_t heldBackDelayMs = 1000;
};

// One Write as the logger saw it.
struct ReceivedBatch {
  std::uint64_t atMs = 0;
  std::vector<std::uint8_t> bytes;
};

// The model and the clock must outlive the port.
class MemoryPort final : public PortDevice {
 public:
  MemoryPort(LoggerModel& model, Clock& clock, MemoryPortOptions options = {});

  int Write(std::span<const std::uint8_t> data) override;
  int Read(std::span<std::uint8_t> buffer) override;
  bool Discard(int which) override;
  int OutputQueued() override;

  const std::vector<ReceivedBatch>& Batches() const { return batches_; }
  // Answer bytes not yet read, whether they have arrived or not.
  std::size_t Pending() const { return incoming_.size(); }

 private:
  struct TimedByte {
    std::uint64_t readyUs;
    std::uint8_t value;
  };
  std::uint64_t NowUs() const;
  // Queues bytes from startUs on; returns when the last one is readable.
  std::uint64_t Schedule(std::span<const std::uint8_t> bytes, std::uint64_t startUs);

  LoggerModel& model_;
  Clock& clock_;
  MemoryPortOptions options_;
  bool cut_ = false;
  std::uint64_t outboundFreeUs_ = 0;  // host-to-logger line busy until
  std::uint64_t inboundFreeUs_ = 0;   // logger-to-host line busy until
  std::deque<TimedByte> incoming_;
  std::vector<ReceivedBatch> batches_;
};

// Microseconds a byte spends on the line at 19200 baud, 8N2; k bytes take
// LineTimeUs(k) (rounded up).
std::uint64_t LineTimeUs(std::uint64_t byteCount);

}  // namespace qmd
