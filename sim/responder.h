#pragma once
// The logger's side of the line as the simulator's loop drives it: bytes from
// the host go in, answer bytes come out with the time each may be sent.

#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>

#include "sim/line_pacer.h"
#include "sim/logger_model.h"

namespace qmd {

class Responder {
 public:
  virtual ~Responder() = default;
  // Bytes the host wrote, seen at nowUs; queues the answer on `out`.
  virtual void Receive(std::span<const std::uint8_t> bytes, std::uint64_t nowUs,
                       std::deque<TimedByte>& out) = 0;
  // When the line is to go dead (a pulled cable), once that is known.
  virtual std::optional<std::uint64_t> CutAtUs() const = 0;
  // Why the responder gave up on the host; empty while it goes on.
  virtual std::string Failure() const { return {}; }
};

// The emulated logger, answering at once or paced at 19200 baud.
class ModelResponder final : public Responder {
 public:
  ModelResponder(LoggerModel& model, bool pace) : model_(model), pacer_(pace) {}

  void Receive(std::span<const std::uint8_t> bytes, std::uint64_t nowUs,
               std::deque<TimedByte>& out) override;
  std::optional<std::uint64_t> CutAtUs() const override { return cutAtUs_; }

 private:
  LoggerModel& model_;
  LinePacer pacer_;
  std::optional<std::uint64_t> cutAtUs_;
};

}  // namespace qmd
