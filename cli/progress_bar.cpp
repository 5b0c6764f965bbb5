#include "cli/progress_bar.h"

#include <algorithm>
#include <cstdio>

#include "cli/words.h"

namespace qmd::cli {

std::string FormatProgressBar(int blocksDone, int blocksTotal,
                              std::optional<std::uint64_t> msLeft) {
  const int total = std::max(blocksTotal, 1);
  const int done = std::clamp(blocksDone, 0, total);
  const int filled = done * kProgressBarWidth / total;
  std::string bar = "[";
  bar.append(static_cast<std::size_t>(filled), '#');
  bar.append(static_cast<std::size_t>(kProgressBarWidth - filled), '-');
  char number[16];
  std::snprintf(number, sizeof number, "%3d", done);
  bar += "] " + Say(Word::BlocksDone, {number, std::to_string(blocksTotal)});
  if (!msLeft) return bar;
  const std::uint64_t seconds = (*msLeft + 999) / 1000;
  char time[32];
  std::snprintf(time, sizeof time, "%llu:%02llu", static_cast<unsigned long long>(seconds / 60),
                static_cast<unsigned long long>(seconds % 60));
  return bar + ", " + Say(Word::TimeLeft, {time});
}

std::uint64_t EstimateMsLeft(int blocksDone, int blocksTotal, std::uint64_t msToLastBlock,
                             std::uint64_t msSinceLastBlock) {
  if (blocksDone >= blocksTotal) return 0;
  const auto remaining = static_cast<std::uint64_t>(blocksTotal - std::max(blocksDone, 0));
  const std::uint64_t perBlock =
      blocksDone <= 0 ? kNominalBlockMs : msToLastBlock / static_cast<std::uint64_t>(blocksDone);
  return remaining * perBlock - std::min(msSinceLastBlock, perBlock);
}

ProgressStyle ChooseProgressStyle(bool onTerminal, bool quiet) {
  if (quiet) return ProgressStyle::Off;
  return onTerminal ? ProgressStyle::Redrawn : ProgressStyle::PlainLines;
}

bool PlainLineMark::Advance(int newPhase, int newBlocksDone) {
  if (newPhase == phase && newBlocksDone - blocksDone < kPlainBlockStep) return false;
  phase = newPhase;
  blocksDone = newBlocksDone;
  return true;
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

}  // namespace qmd::cli
