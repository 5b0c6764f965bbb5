// A gang's log names and its estimate of the time left.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "gang/block_pace.h"
#include "gang/port_log_name.h"

namespace qmd::gang {
namespace {

// The cases show the port going in before the last dot of the file name only. A dot in a folder
// ("logs.d") or a leading dot (".log") is not taken as an extension. An empty log name stays
// empty, and update 2 or later adds "-2" or "-3" after the port.
TEST(PortLogFileName, PutsThePortBeforeTheExtension) {
  const struct {
    const char* logName;
    int update;
    const char* expected;
  } cases[] = {
      {"update.log", 1, "update-COM7.log"},
      {"update", 1, "update-COM7"},
      {"run.1.txt", 1, "run.1-COM7.txt"},
      {"logs/update.log", 1, "logs/update-COM7.log"},
      {"logs.d/update", 1, "logs.d/update-COM7"},
      {".log", 1, ".log-COM7"},
      {"", 1, ""},
      {"update.log", 2, "update-COM7-2.log"},
      {"run.1.txt", 3, "run.1-COM7-3.txt"},
      {"", 2, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PortLogFileName(c.logName, 7, c.update), c.expected) << c.logName << " " << c.update;
  }
}

// Worked example: 10 of 60 blocks in 12500 ms is 1250 ms a block, so 50 blocks leave 62500 ms,
// less the time since the last block. With no block done the nominal pace is used. Once the wait
// passes one block's pace, the estimate holds at 49 blocks rather than rising.
TEST(BlockPace, CountsDownAtThePaceSoFar) {
  struct Row {
    int done;
    std::uint64_t msToLastBlock;
    std::uint64_t msSinceLastBlock;
    std::uint64_t expected;
  };
  const std::vector<Row> rows = {
      {0, 0, 0, 60 * kNominalBlockMs},
      {0, 0, 700, 60 * kNominalBlockMs - 700},
      {10, 12500, 0, 50 * 1250},
      {10, 12500, 500, 50 * 1250 - 500},
      {10, 12500, 9000, 49 * 1250},  // a slow block never makes the time grow
      {60, 75000, 3000, 0},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(EstimateMsLeft(r.done, 60, r.msToLastBlock, r.msSinceLastBlock), r.expected)
        << r.done << " " << r.msSinceLastBlock;
  }
}

}  // namespace
}  // namespace qmd::gang
