#pragma once
// The pace of an update's block writes, and the time the rest will take.

#include <cstdint>

namespace qmd::gang {

// The logger's fixed pauses make a block take a little over 1.2 s.
inline constexpr std::uint64_t kNominalBlockMs = 1200;

// The time the remaining blocks will take at the pace of the blocks done so
// far (the nominal pace before the first), less what the current block has
// already taken. msToLastBlock: from the start of the blocks to the last one
// done; msSinceLastBlock: from then to now.
std::uint64_t EstimateMsLeft(int blocksDone, int blocksTotal, std::uint64_t msToLastBlock,
                             std::uint64_t msSinceLastBlock);

// Times the blocks as an update writes them, for EstimateMsLeft.
class BlockPace {
 public:
  // Called whenever the progress is looked at; the first call starts the clock.
  void Observe(int blocksDone, std::uint64_t nowMs);
  bool started() const { return started_; }
  std::uint64_t MsLeft(int blocksDone, int blocksTotal, std::uint64_t nowMs) const {
    return EstimateMsLeft(blocksDone, blocksTotal, lastBlockMs_ - startMs_, nowMs - lastBlockMs_);
  }

 private:
  bool started_ = false;
  int lastBlocksDone_ = 0;
  std::uint64_t startMs_ = 0;
  std::uint64_t lastBlockMs_ = 0;
};

}  // namespace qmd::gang
