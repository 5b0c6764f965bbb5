#include "cli/progress_bar.h"

#include <algorithm>
#include <cstdio>

namespace qmd::cli {

std::string FormatProgressBar(int blocksDone, int blocksTotal, std::uint64_t msLeft) {
  const int total = std::max(blocksTotal, 1);
  const int done = std::clamp(blocksDone, 0, total);
  const int filled = done * kProgressBarWidth / total;
  std::string bar = "[";
  bar.append(static_cast<std::size_t>(filled), '#');
  bar.append(static_cast<std::size_t>(kProgressBarWidth - filled), '-');
  const std::uint64_t seconds = (msLeft + 999) / 1000;
  char tail[64];
  std::snprintf(tail, sizeof tail, "] %3d/%d blocks, %llu:%02llu left", done, blocksTotal,
                static_cast<unsigned long long>(seconds / 60),
                static_cast<unsigned long long>(seconds % 60));
  return bar + tail;
}

std::uint64_t EstimateMsLeft(int blocksDone, int blocksTotal, std::uint64_t msSinceStart) {
  if (blocksDone >= blocksTotal) return 0;
  const auto remaining = static_cast<std::uint64_t>(blocksTotal - std::max(blocksDone, 0));
  if (blocksDone <= 0) return remaining * kNominalBlockMs;
  return remaining * msSinceStart / static_cast<std::uint64_t>(blocksDone);
}

}  // namespace qmd::cli
