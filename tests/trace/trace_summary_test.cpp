// A person's summary of the kept traces: the exchange that failed and why,
// each block's time to its echo, and pauses cut short.

#include <gtest/gtest.h>

#include <string>

#include "trace/trace_reader.h"
#include "trace/trace_summary.h"

namespace qmd {
namespace {

Trace Kept(const std::string& name) {
  Trace trace;
  std::string error;
  EXPECT_TRUE(ReadTraceFile(std::string(QMD_TRACE_DIR) + "/" + name + ".jsonl", trace, error))
      << error;
  return trace;
}

TEST(TraceSummary, NamesTheExchangeThatFailedAndWhy) {
  const struct {
    const char* trace;
    const char* failed;  // empty: nothing failed
    const char* why;
    bool silent;
  } cases[] = {
      {"good_update", "", "", false},
      {"bad_echo", "block 0x3c", "echo differs at data byte 512 (image offset 0x17e00): expected 0x66, came 0x67", false},
      {"short_echo", "block 0x3c", "short echo: 1000 of 1031 bytes came", false},
      {"no_echo", "block 0x3c", "no answer", true},
      {"pulled_cable", "block 0x3c", "the line went dead (a read or write failed)", true},
      {"refused_block", "block 0x3c", "refused with status 0x15", false},
      {"refused_check_mode", "check mode", "refused with status 0x15", false},
      {"recording_stop_refused", "stop recording", "refused with status 0x15", false},
      {"wrong_model", "identify", "another model (code 0x04 0x67)", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.trace);
    const TraceSummary summary = SummariseTrace(Kept(c.trace));
    EXPECT_TRUE(summary.gaps.empty());
    if (*c.failed == '\0') {
      EXPECT_FALSE(summary.failure);
      continue;
    }
    ASSERT_TRUE(summary.failure);
    EXPECT_EQ(ExchangeName(summary.exchanges.at(summary.failure->exchange)), c.failed);
    EXPECT_EQ(summary.failure->why, c.why);
    // A silent logger is waited for: the echo's poll runs 4 s after the block's 1 s pause.
    EXPECT_EQ(summary.failure->silentMs >= 5000, c.silent) << summary.failure->silentMs;
  }
}

TEST(TraceSummary, TimesEachBlockAndFindsPausesCutShort) {
  Trace trace = Kept("good_update");
  const TraceSummary whole = SummariseTrace(trace);
  int blocks = 0;
  for (const TraceExchange& exchange : whole.exchanges) {
    if (!exchange.block) continue;
    ++blocks;
    ASSERT_TRUE(exchange.answerMs);
    // The logger's pause of a second, then the echo at 19200 baud.
    EXPECT_GE(*exchange.answerMs - exchange.requestMs, 1000u);
    EXPECT_LT(*exchange.answerMs - exchange.requestMs, 2000u);
  }
  EXPECT_EQ(blocks, 60);

  // The request frame after the identification's break byte, 40 ms early.
  for (TraceRecord& record : trace.records) {
    if (record.op == TraceOp::Write && record.data.size() > 1 && record.data[1] == 0x35) {
      record.atMs -= 40;
      break;
    }
  }
  const TraceSummary early = SummariseTrace(trace);
  ASSERT_EQ(early.gaps.size(), 1u);
  EXPECT_EQ(ExchangeName(early.exchanges.at(early.gaps[0].exchange)), "identify");
  EXPECT_EQ(early.gaps[0].what, "after the break byte");
  EXPECT_EQ(early.gaps[0].neededMs, 100u);
  EXPECT_LT(early.gaps[0].gotMs, 100u);
}

}  // namespace
}  // namespace qmd
