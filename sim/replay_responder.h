#pragma once
// The recorded logger: every request must equal the trace's next one, byte
// for byte, and is answered as the trace says the logger answered it.

#include "sim/responder.h"
#include "trace/replay_script.h"

namespace qmd {

class ReplayResponder final : public Responder {
 public:
  // fast: answers at once instead of after the recorded delays.
  ReplayResponder(ReplayScript script, bool fast);

  void Receive(std::span<const std::uint8_t> bytes, std::uint64_t nowUs,
               std::deque<TimedByte>& out) override;
  std::optional<std::uint64_t> CutAtUs() const override { return cutAtUs_; }
  std::string Failure() const override { return failure_; }

  // True once every request of the trace has come, and no other.
  bool Complete() const { return failure_.empty() && next_ == script_.requests.size(); }
  // "N of M requests", for a replay that ended early.
  std::string Progress() const;

 private:
  void SkipUnsent();
  void Answer(const ReplayRequest& request, std::uint64_t nowUs, std::deque<TimedByte>& out);

  ReplayScript script_;
  bool fast_;
  std::size_t next_ = 0;  // index of the request being received
  std::size_t matched_ = 0;
  std::vector<std::uint8_t> received_;
  std::optional<std::uint64_t> cutAtUs_;
  std::string failure_;
};

}  // namespace qmd
