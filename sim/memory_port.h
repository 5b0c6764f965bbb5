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
#include "sim/line_pacer.h"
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
  std::uint64_t NowUs() const;

  LoggerModel& model_;
  Clock& clock_;
  MemoryPortOptions options_;
  LinePacer pacer_;
  bool cut_ = false;
  std::deque<TimedByte> incoming_;
  std::vector<ReceivedBatch> batches_;
};

}  // namespace qmd
