#pragma once
// The terminal's progress bar: blocks written and the time still to go, and
// how progress is shown where no terminal is watching. The time itself comes
// from gang/block_pace.h.

#include <cstdint>
#include <optional>
#include <string>

namespace qmd::cli {

inline constexpr int kProgressBarWidth = 30;

// "[#####-------------------------]  10/60 blocks, 1:00 left"; without a
// time left (a run that has ended) the tail stops after "blocks".
std::string FormatProgressBar(int blocksDone, int blocksTotal, std::optional<std::uint64_t> msLeft);

// Progress redrawn in place on a terminal; plain lines now and then where
// nobody watches it live (a pipe, a CI log); none at all with --quiet.
enum class ProgressStyle { Redrawn, PlainLines, Off };

ProgressStyle ChooseProgressStyle(bool onTerminal, bool quiet);

// A plain line every this many blocks between the changes of phase.
inline constexpr int kPlainBlockStep = 10;

// What the last plain progress line showed.
struct PlainLineMark {
  int phase = -1;
  int blocksDone = 0;
  // Whether this state is worth a new line; if so, it becomes the mark.
  bool Advance(int newPhase, int newBlocksDone);
};

}  // namespace qmd::cli
