#pragma once
// The terminal's progress bar: blocks written and the time still to go, and
// how progress is shown where no terminal is watching.

#include <cstdint>
#include <optional>
#include <string>

namespace qmd::cli {

inline constexpr int kProgressBarWidth = 30;
// The logger's fixed pauses make a block take a little over 1.2 s.
inline constexpr std::uint64_t kNominalBlockMs = 1200;

// "[#####-------------------------]  10/60 blocks, 1:00 left"; without a
// time left (a run that has ended) the tail stops after "blocks".
std::string FormatProgressBar(int blocksDone, int blocksTotal, std::optional<std::uint64_t> msLeft);

// The time the remaining blocks will take at the pace of the blocks done so
// far (the nominal pace before the first), less what the current block has
// already taken. msToLastBlock: from the start of the blocks to the last one
// done; msSinceLastBlock: from then to now.
std::uint64_t EstimateMsLeft(int blocksDone, int blocksTotal, std::uint64_t msToLastBlock,
                             std::uint64_t msSinceLastBlock);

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

}  // namespace qmd::cli
