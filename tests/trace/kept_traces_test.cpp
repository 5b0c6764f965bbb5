// Every trace kept under tests/data/traces is a whole update replayed in
// memory: the updater must send exactly the recorded requests and, given the
// recorded answers, write exactly the recorded log file. A new trace file
// (with its .log) there is a new test.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "replay_fixture.h"
#include "tests/support/catalogue_texts.h"
#include "tests/support/line_timing.h"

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

// What the user saw in each recorded update: the boxes in order (each
// question answered Yes) and the status line at the end, as the catalogue
// has the texts. A kept trace without a row here fails.
using namespace texts;

struct SeenByUser {
  std::vector<std::string> boxes;
  std::string status;
};

const std::map<std::string, SeenByUser>& Seen() {
  static const std::map<std::string, SeenByUser> seen = {
      {"good_update", {{kConfirmErase, kSucceeded}, kSucceeded}},
      {"wrong_model", {{"QMD-318 Error(-2)"}, kFailed}},
      {"refused_identify", {{"QMD-318 Error(-1)"}, kFailed}},
      {"stray_byte", {{"QMD-318 Error(-1)"}, kFailed}},
      {"refused_check_mode", {{kConfirmErase, kCheckModeError}, kFailed}},
      {"recording_stop_refused", {{kConfirmErase, kConfirmStopRecording, kStopRecordingError}, kFailed}},
      {"recording_stopped_bad_echo", {{kConfirmErase, kConfirmStopRecording, kWriteError}, kFailed}},
      {"refused_block", {{kConfirmErase, kWriteError}, kFailed}},
      {"bad_echo", {{kConfirmErase, kWriteError}, kFailed}},
      {"bad_echo_block_30", {{kConfirmErase, kWriteError}, kFailed}},
      {"short_echo", {{kConfirmErase, kWriteError}, kFailed}},
      {"no_echo", {{kConfirmErase, kWriteError}, kFailed}},
      {"pulled_cable", {{kConfirmErase, kWriteError}, kFailed}},
  };
  return seen;
}

constexpr std::uint64_t kDrop = ~std::uint64_t{0};

class KeptTrace : public ::testing::TestWithParam<std::string> {};

TEST_P(KeptTrace, ReplaysToTheRecordedLogBoxesAndPauses) {
  const Trace trace = Load(GetParam());
  ASSERT_FALSE(trace.cutShort);
  const ReplayOutcome outcome = ReplayUpdate(trace, FirmwareOfTrace(trace));
  EXPECT_EQ(outcome.progress.mismatch, "");
  EXPECT_EQ(outcome.progress.requestsMatched, outcome.requests);
  EXPECT_EQ(outcome.log, ReadFile(std::string(QMD_TRACE_DIR) + "/" + GetParam() + ".log"));
  EXPECT_EQ(outcome.timing, std::vector<std::string>{});

  const auto row = Seen().find(GetParam());
  ASSERT_NE(row, Seen().end()) << "say what the user saw in this update";
  std::vector<std::string> boxes;
  for (const ShownBox& box : outcome.boxes) boxes.push_back(box.text);
  EXPECT_EQ(boxes, row->second.boxes);
  EXPECT_EQ(outcome.status, row->second.status);
}

INSTANTIATE_TEST_SUITE_P(Traces, KeptTrace, ::testing::ValuesIn(KeptTraces()),
                         [](const auto& info) { return info.param; });

TEST(KeptTraces, CoverAGoodUpdateAndEveryFailureRow) {
  const std::vector<std::string> names = KeptTraces();
  for (const char* needed : {"good_update", "wrong_model", "refused_identify", "refused_check_mode",
                             "recording_stop_refused", "recording_stopped_bad_echo", "bad_echo",
                             "bad_echo_block_30", "short_echo", "pulled_cable"}) {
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

// The timing check itself: a line that keeps every pause passes, and one
// skipped or shortened pause, or a missing purge, is caught.
std::vector<LineEvent> HealthyLine() {
  using Kind = LineEvent::Kind;
  const auto write = [](std::uint64_t at, std::vector<std::uint8_t> bytes) {
    const int count = static_cast<int>(bytes.size());
    return LineEvent{Kind::Write, at, std::move(bytes), count};
  };
  const auto read = [](std::uint64_t at) { return LineEvent{Kind::Read, at, {}, 0}; };
  const std::vector<std::uint8_t> block(1031, 0x01);
  return {{Kind::Discard, 0, {}, 0}, {Kind::Discard, 0, {}, 1},
          write(0, {0x00}),    write(100, {0x01, 0x70, 0, 0, 0, 0x71, 0}), read(200),
          write(200, {0x00}),  write(300, {0x01, 0xC5, 0, 0, 0, 0xC6, 0}),
          write(1301, {0x00}), write(1401, block), read(2501), read(2601),
          write(2602, {0x00}), write(2702, block), read(3802)};
}

TEST(TimingCheck, CatchesASkippedPauseOrPurge) {
  EXPECT_EQ(TimingFaults(HealthyLine()), std::vector<std::string>{});
  const struct {
    const char* what;
    std::size_t event;  // shifted to time `at`, or dropped when `at` is kDrop
    std::uint64_t at;
  } cases[] = {
      {"no receive purge", 1, kDrop},           {"short pause after a break", 3, 60},
      {"answer read too soon", 4, 101},         {"short pause after the erase", 7, 1101},
      {"block too soon after the erase", 7, 1300}, {"echo read too soon", 9, 1501},
      {"no pause before a block", 11, 2601},    {"a pause far too long", 3, 300},
  };
  for (const auto& c : cases) {
    std::vector<LineEvent> events = HealthyLine();
    if (c.at == kDrop) {
      events.erase(events.begin() + static_cast<std::ptrdiff_t>(c.event));
    } else {
      events[c.event].atMs = c.at;
    }
    EXPECT_NE(TimingFaults(events), std::vector<std::string>{}) << c.what;
  }
}

}  // namespace
}  // namespace qmd::test
