/*
 * Feeds host bytes to the emulated logger, with time in milliseconds, and queues its answer
 * through the pacer.
 */
#include "sim/responder.h"

#include <vector>

namespace qmd {

void ModelResponder::Receive(std::span<const std::uint8_t> bytes, std::uint64_t nowUs,
                             std::deque<TimedByte>& out) {
  std::vector<std::uint8_t> answer;
  model_.Receive(bytes, answer, nowUs / 1000);
  pacer_.Outbound(answer, pacer_.Inbound(nowUs, bytes.size()), out);
  // Keeps the first cut time only; later cuts never move it.
  if (model_.LineCut() && !cutAtUs_) cutAtUs_ = nowUs;
}

}  // namespace qmd
