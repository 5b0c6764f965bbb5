/*
 * Plays a recorded session back in place of the logger: host bytes must match the next scripted
 * request exactly, and each fully matched request queues its recorded answer. The first mismatch
 * or surplus byte sets failure_, after which all input is ignored.
 */
#include "sim/replay_responder.h"

namespace qmd {

ReplayResponder::ReplayResponder(ReplayScript script, bool fast)
    : script_(std::move(script)), fast_(fast) {
  SkipUnsent();
}

// A write that failed on the host never reached the logger.
void ReplayResponder::SkipUnsent() {
  while (next_ < script_.requests.size() && script_.requests[next_].OnTheLine().empty()) ++next_;
}

void ReplayResponder::Receive(std::span<const std::uint8_t> bytes, std::uint64_t nowUs,
                              std::deque<TimedByte>& out) {
  for (const std::uint8_t byte : bytes) {
    if (!failure_.empty()) return;
    received_.push_back(byte);
    // Bytes beyond the script are reported as request last + 1, or request 1 for an empty script.
    if (next_ >= script_.requests.size()) {
      failure_ = ExtraRequestReport(
          script_.requests.empty() ? 1 : script_.requests.back().number + 1, received_);
      return;
    }
    const ReplayRequest& request = script_.requests[next_];
    const auto expected = request.OnTheLine();
    // received_ is cleared on each match, so at stays below the expected length.
    const std::size_t at = received_.size() - 1;
    if (expected[at] != byte) {
      failure_ = MismatchReport(request, received_, at);
      return;
    }
    if (received_.size() == expected.size()) {
      Answer(request, nowUs, out);
      received_.clear();
      ++matched_;
      ++next_;
      SkipUnsent();
    }
  }
}

void ReplayResponder::Answer(const ReplayRequest& request, std::uint64_t nowUs,
                             std::deque<TimedByte>& out) {
  for (const AnswerPart& part : request.answer) {
    // Fast mode drops the recorded delays: every part is due at once.
    const std::uint64_t at = fast_ ? nowUs : nowUs + std::uint64_t{part.afterMs} * 1000;
    for (const std::uint8_t b : part.bytes) out.push_back({at, b});
  }
  if (request.lineDeadAfterMs && !cutAtUs_) {
    cutAtUs_ = fast_ ? nowUs : nowUs + std::uint64_t{*request.lineDeadAfterMs} * 1000;
  }
}

std::string ReplayResponder::Progress() const {
  std::size_t total = 0;
  // Counts only requests with bytes on the line, the ones matching can reach.
  for (const ReplayRequest& r : script_.requests) total += r.OnTheLine().empty() ? 0 : 1;
  return std::to_string(matched_) + " of the trace's " + std::to_string(total) + " requests";
}

}  // namespace qmd
