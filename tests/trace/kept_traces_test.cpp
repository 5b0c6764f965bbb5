// Every trace kept under tests/data/traces is a whole update replayed in
// memory: the updater must send exactly the recorded requests and, given the
// recorded answers, write exactly the recorded log file. A new trace file
// (with its .log) there is a new test.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "replay_fixture.h"

namespace qmd::test {
namespace {

std::vector<std::string> KeptTraces() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(QMD_TRACE_DIR)) {
    if (entry.path().extension() == ".jsonl") names.push_back(entry.path().stem().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

Trace Load(const std::string& name) {
  Trace trace;
  std::string error;
  EXPECT_TRUE(ReadTraceFile(std::string(QMD_TRACE_DIR) + "/" + name + ".jsonl", trace, error))
      << error;
  return trace;
}

class KeptTrace : public ::testing::TestWithParam<std::string> {};

TEST_P(KeptTrace, ReplaysToTheRecordedLog) {
  const Trace trace = Load(GetParam());
  ASSERT_FALSE(trace.cutShort);
  const ReplayOutcome outcome = ReplayUpdate(trace, FirmwareOfTrace(trace));
  EXPECT_EQ(outcome.progress.mismatch, "");
  EXPECT_EQ(outcome.progress.requestsMatched, outcome.requests);
  EXPECT_EQ(outcome.log, ReadFile(std::string(QMD_TRACE_DIR) + "/" + GetParam() + ".log"));
}

INSTANTIATE_TEST_SUITE_P(Traces, KeptTrace, ::testing::ValuesIn(KeptTraces()),
                         [](const auto& info) { return info.param; });

TEST(KeptTraces, CoverAGoodUpdateAndEveryFailureRow) {
  const std::vector<std::string> names = KeptTraces();
  for (const char* needed : {"good_update", "wrong_model", "refused_identify", "refused_check_mode",
                             "recording_stop_refused", "recording_stopped_bad_echo", "bad_echo",
                             "short_echo", "pulled_cable"}) {
    EXPECT_NE(std::find(names.begin(), names.end(), needed), names.end()) << needed;
  }
}

// The strict order check at work: one changed firmware byte in block 60 stops
// the replay at that block's request, and the update fails there.
TEST(KeptTraces, AChangedFirmwareByteStopsTheReplayAtItsBlock) {
  const Trace trace = Load("good_update");
  std::string firmware = FirmwareOfTrace(trace);
  firmware[0x17C00 + 0x123] = static_cast<char>(firmware[0x17C00 + 0x123] ^ 0x40);
  const ReplayOutcome outcome = ReplayUpdate(trace, firmware);
  EXPECT_TRUE(outcome.progress.mismatch.find("(command 0xc5, block 60) differs at byte 296 (data "
                                             "byte 291, image offset 0x17d23)") != std::string::npos)
      << outcome.progress.mismatch;
  EXPECT_TRUE(outcome.log.ends_with("Sb_WriteFlash: Send Data Error.\r\nUpdate unsuccessful.\r\n"))
      << outcome.log;
}

}  // namespace
}  // namespace qmd::test
