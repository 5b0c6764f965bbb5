#pragma once
// The terminal's progress bar: blocks written and the time still to go.

#include <cstdint>
#include <string>

namespace qmd::cli {

inline constexpr int kProgressBarWidth = 30;
// The logger's fixed pauses make a block take a little over 1.2 s.
inline constexpr std::uint64_t kNominalBlockMs = 1200;

// "[#####-------------------------]  10/60 blocks, 1:00 left"
std::string FormatProgressBar(int blocksDone, int blocksTotal, std::uint64_t msLeft);

// The time the remaining blocks will take: the pace so far once a block is
// done, the nominal pace before that.
std::uint64_t EstimateMsLeft(int blocksDone, int blocksTotal, std::uint64_t msSinceStart);

}  // namespace qmd::cli
