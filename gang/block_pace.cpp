/*
 * Estimates the time left for an update's block writes: BlockPace notes when progress was first
 * seen and when the block count last changed, and EstimateMsLeft turns that span into a per-block
 * pace.
 */
#include "gang/block_pace.h"

#include <algorithm>

namespace qmd::gang {

std::uint64_t EstimateMsLeft(int blocksDone, int blocksTotal, std::uint64_t msToLastBlock,
                             std::uint64_t msSinceLastBlock) {
  if (blocksDone >= blocksTotal) return 0;
  const auto remaining = static_cast<std::uint64_t>(blocksTotal - std::max(blocksDone, 0));
  const std::uint64_t perBlock =
      blocksDone <= 0 ? kNominalBlockMs : msToLastBlock / static_cast<std::uint64_t>(blocksDone);
  // Never wraps: at least one block remains and the subtraction is capped at perBlock; 4 of 10
  // done in 5000 ms, 300 ms since: 6*1250-300 = 7200.
  return remaining * perBlock - std::min(msSinceLastBlock, perBlock);
}

void BlockPace::Observe(int blocksDone, std::uint64_t nowMs) {
  if (!started_) {
    started_ = true;
    startMs_ = lastBlockMs_ = nowMs;
    lastBlocksDone_ = blocksDone;
  }
  if (blocksDone != lastBlocksDone_) {
    lastBlocksDone_ = blocksDone;
    lastBlockMs_ = nowMs;
  }
}

}  // namespace qmd::gang
