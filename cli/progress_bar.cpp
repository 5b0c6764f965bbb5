/*
 * Formats the progress bar text, picks the progress style, and lets PlainLineMark decide when a
 * plain line is due.
 */
#include "cli/progress_bar.h"

#include <algorithm>
#include <cstdio>

#include "cli/words.h"

namespace qmd::cli {

std::string FormatProgressBar(int blocksDone, int blocksTotal,
                              std::optional<std::uint64_t> msLeft) {
  // A total of zero or less counts as one, so the division never divides by zero; the shown total
  // is still blocksTotal as given.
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
  // Milliseconds round up to whole seconds: 1 ms shows 0:01, and 60000 ms shows 1:00.
  const std::uint64_t seconds = (*msLeft + 999) / 1000;
  char time[32];
  std::snprintf(time, sizeof time, "%llu:%02llu", static_cast<unsigned long long>(seconds / 60),
                static_cast<unsigned long long>(seconds % 60));
  bar += Say(Word::ListSeparator);
  return bar + Say(Word::TimeLeft, {time});
}

ProgressStyle ChooseProgressStyle(bool onTerminal, bool quiet) {
  if (quiet) return ProgressStyle::Off;
  return onTerminal ? ProgressStyle::Redrawn : ProgressStyle::PlainLines;
}

bool PlainLineMark::Advance(int newPhase, int newBlocksDone) {
  // A line is due on a change of phase or after at least kPlainBlockStep more blocks; a smaller
  // step in the same phase leaves the mark unchanged.
  if (newPhase == phase && newBlocksDone - blocksDone < kPlainBlockStep) return false;
  phase = newPhase;
  blocksDone = newBlocksDone;
  return true;
}

}  // namespace qmd::cli
