// The line that tells a logger's last update, in the language of the run's
// other words: English with the English library, Japanese with the built-in
// texts.

#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "cli/last_update.h"
#include "tests/support/english_texts.h"

namespace qmd::cli {
namespace {

// 2026-12-10 14:02 on this machine's clock, as the line shows it.
WallTime December10At1402() {
  std::tm local{};
  local.tm_year = 2026 - 1900;
  local.tm_mon = 11;
  local.tm_mday = 10;
  local.tm_hour = 14;
  local.tm_min = 2;
  local.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&local));
}

LoggerLastUpdate Last(LoggerLastUpdate::Ending ending, std::string reason = {}) {
  LoggerLastUpdate last;
  last.start = December10At1402();
  last.firmware = "Ver 2.00";
  last.ending = ending;
  last.reason = std::move(reason);
  last.blocks = 31;
  return last;
}

struct LineCase {
  LoggerLastUpdate last;
  const char* english;
  const char* japanese;
};

TEST(LastUpdateLine, SaysHowTheLastUpdateEndedInTheRunsLanguage) {
  using E = LoggerLastUpdate::Ending;
  const LineCase cases[] = {
      {Last(E::Interrupted), "last updated 2026-12-10 14:02 with Ver 2.00: interrupted at block 31",
       "前回のアップデート 2026-12-10 14:02（Ver 2.00）: ブロック 31 で中断"},
      {Last(E::Completed), "last updated 2026-12-10 14:02 with Ver 2.00: completed",
       "前回のアップデート 2026-12-10 14:02（Ver 2.00）: 完了"},
      {Last(E::Failed, "echo_differs"),
       "last updated 2026-12-10 14:02 with Ver 2.00: failed (echo_differs)",
       "前回のアップデート 2026-12-10 14:02（Ver 2.00）: 失敗（echo_differs）"},
      {Last(E::UnderWay), "last updated 2026-12-10 14:02 with Ver 2.00: under way",
       "前回のアップデート 2026-12-10 14:02（Ver 2.00）: 実行中"},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.english);
    EXPECT_EQ(LastUpdateLine(c.last), c.japanese);
    const test::EnglishTexts english;
    EXPECT_EQ(LastUpdateLine(c.last), c.english);
  }
}

}  // namespace
}  // namespace qmd::cli
