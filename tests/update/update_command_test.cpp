/*
 * Drives the real Update command through the session fixture and checks how it ends, what it shows
 * and in which order. One table covers updates that stop before any port is opened: they show a
 * single warning, leave the earlier log file alone and never touch the logger. Other tests follow
 * one update through the UI call list, the trace kept by the fixture's port access and the wake
 * requests. They check that a failed open is reported by the identity check, that the port is
 * released before the timer stops, and that a second update starts afresh and replaces the log. A
 * separate table checks the timer's progress position on its own.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "base/paths.h"
#include "resources/catalogue.h"
#include "session_fixture.h"

namespace qmd::test {
namespace {

// One early ending: the control file text to use, the find result the fake port search returns,
// and the single box and caption that should follow.
struct EarlyEndRow {
  std::string name;
  std::string controlFile;  // empty: no control file
  int findResult;
  std::uint16_t box;
  std::string caption;
};

// Lets gtest print a row by its name instead of by its bytes.
void PrintTo(const EarlyEndRow& row, std::ostream* out) { *out << row.name; }

class EarlyEndTest : public SessionTest, public ::testing::WithParamInterface<EarlyEndRow> {};

// Each row ends before the port is opened, so the only box is an OK warning and no file, log line,
// port or logger command follows.
TEST_P(EarlyEndTest, ShowsItsBoxAndTouchesNothingElse) {
  const EarlyEndRow& row = GetParam();
  // The fixture writes a working control file, so it is removed first and rewritten only when the
  // row gives text. The empty string stands for no control file.
  std::filesystem::remove(JoinPath(dir, kControlFileName));
  if (!row.controlFile.empty()) WriteFile(kControlFileName, row.controlFile);
  // An earlier log with known text shows that an update ending this early neither replaces nor
  // truncates the file.
  WriteFile("update.log", std::string("earlier log\r\n"));
  ports.findResult = row.findResult;
  // Seeds the status line, which is why "status: before" comes first in the expected calls, ahead
  // of the update clearing it.
  ui.SetControlText(kStatusLine, "before");

  // Even with no log file touched, the command reports kLogWritten here. Only the missing-folder
  // test below gets kLogNotCreated.
  EXPECT_EQ(Update({BoxAnswer::Ok}), kLogWritten);
  EXPECT_EQ(ui.boxes(), (std::vector<ShownBox>{{LoadText(row.box), row.caption, BoxIcon::Warning,
                                                 BoxButtons::Ok}}));
  EXPECT_EQ(ui.calls(), (std::vector<std::string>{"status: before", "status: ", "progress 0",
                                                  "box: " + LoadText(row.box)}));
  EXPECT_EQ(ReadFile("update.log"), "earlier log\r\n");
  EXPECT_TRUE(state.updateLog.lines().empty());
  EXPECT_EQ(ports.opens, 0);
  EXPECT_TRUE(logger.Commands().empty());
  // The in-progress flag is back at zero even though the update never got past its first checks.
  EXPECT_EQ(updateInProgress, 0);
}

// Find results -1 and -2 stand for no logger and several loggers. The other rows keep 7 and fail
// on the control file instead. The caption is the control file's title, or empty when there is no
// file to read it from.
INSTANTIATE_TEST_SUITE_P(
    Table, EarlyEndTest,
    ::testing::Values(
        EarlyEndRow{"NoControlFile", "", 7, msg::kControlFileFaulty, ""},
        EarlyEndRow{"ControlFileWithoutFirmware", "#TT Faulty\r\n#FK BIN\r\n#LG update.log\r\n",
                    7, msg::kControlFileFaulty, "Faulty"},
        EarlyEndRow{"UnknownKind", "#TT Odd\r\n#FK HEX\r\n#FN fw.bin\r\n", 7,
                    msg::kControlFileFaulty, "Odd"},
        EarlyEndRow{"NoLogger", "#TT Title\r\n#FK BIN\r\n#FN fw.bin\r\n#LG update.log\r\n", -1,
                    msg::kNotConnected, "Title"},
        EarlyEndRow{"SeveralLoggers", "#TT Title\r\n#FK BIN\r\n#FN fw.bin\r\n#LG update.log\r\n",
                    -2, msg::kSeveralConnected, "Title"}),
    [](const auto& info) { return info.param.name; });

// With the open failing, the identity check is what reports it, as the run-time box "QMD-318
// Error(-1)" and the break-command log line. Answering No to that box ends the update.
TEST_F(SessionTest, FailedOpenIsReportedByTheIdentityCheck) {
  ports.openResult = kCommOpenFailed;
  EXPECT_EQ(Update({BoxAnswer::No}), kLogWritten);
  EXPECT_EQ(ui.boxes().at(0).text, "QMD-318 Error(-1)");
  EXPECT_EQ(ReadFile("update.log"),
            LogFileText({"Update Start", "Sb_IsConnect_QMD318: Break Command Send Error.",
                         "Update unsuccessful."}));
  EXPECT_EQ(ui.statusText(), LoadText(msg::kUpdateFailed));
  // The failed status is the last call the UI sees, so nothing later overwrites it.
  EXPECT_EQ(ui.calls().back(), "status: " + LoadText(msg::kUpdateFailed));
}

// The fixture records the length of the call list when the line is released. If that length equals
// the index of "timer stop 1234", the port was closed before the timer stop was recorded.
TEST_F(SessionTest, PortIsClosedBeforeTheTimerStops) {
  Update({BoxAnswer::No});
  const auto& calls = ui.calls();
  const auto stop = std::find(calls.begin(), calls.end(), "timer stop 1234");
  ASSERT_NE(stop, calls.end());
  EXPECT_EQ(ports.closedAtCall, static_cast<std::size_t>(stop - calls.begin()));
  EXPECT_FALSE(ports.deviceLive);
}

// The machine is kept awake from the erase question until the port is closed,
// whatever the answer; an update that ends before the question asks for nothing.
TEST_F(SessionTest, MachineKeptAwakeFromTheEraseQuestionToTheClosedPort) {
  using Awake = std::vector<std::pair<bool, std::size_t>>;
  // Each answer set runs its own update, so the search for the erase question starts at
  // callsBefore and the wake entries are sliced from awakeBefore, ignoring earlier runs.
  const std::string eraseBox = "box: " + LoadText(msg::kConfirmErase);
  const auto& calls = ui.calls();
  for (const auto& answers : {std::vector<BoxAnswer>{BoxAnswer::Yes, BoxAnswer::Ok},
                              std::vector<BoxAnswer>{BoxAnswer::No}}) {
    const std::size_t callsBefore = calls.size();
    const std::size_t awakeBefore = ui.awake().size();
    Update(answers);
    const auto asked = std::find(calls.begin() + callsBefore, calls.end(), eraseBox);
    ASSERT_NE(asked, calls.end());
    // There are exactly two wake entries: on when the erase box is shown, off at the call index
    // where the port was released. This holds for Yes then Ok and for No alike.
    EXPECT_EQ(Awake(ui.awake().begin() + awakeBefore, ui.awake().end()),
              (Awake{{true, asked - calls.begin()}, {false, ports.closedAtCall}}))
        << answers.size();
  }

  const std::size_t awakeBefore = ui.awake().size();
  // A failed open ends the update at the identity check, before the erase question. The only wake
  // entry is then a single release, and no request to stay awake comes first.
  ports.openResult = kCommOpenFailed;
  Update({BoxAnswer::No});
  const Awake failedOpen(ui.awake().begin() + awakeBefore, ui.awake().end());
  ASSERT_EQ(failedOpen.size(), 1u);
  EXPECT_FALSE(failedOpen[0].first);
}

TEST_F(SessionTest, SecondUpdateStartsAfreshAndReplacesTheLog) {
  ASSERT_EQ(Update({BoxAnswer::Yes, BoxAnswer::Ok}), kLogWritten);
  // The first update wrote all 60 blocks, so resetting to 0 below shows state carried over
  // nothing.
  ASSERT_EQ(state.blocksDone, 60);
  const std::size_t firstCalls = ui.calls().size();

  EXPECT_EQ(Update({BoxAnswer::No}), kLogWritten);
  EXPECT_EQ(ReadFile("update.log"), LogFileText({"Update Start", "Update unsuccessful."}));
  EXPECT_EQ(state.blocksDone, 0);
  EXPECT_EQ(state.blocksTotal, 0);
  // The second update's first two calls clear the status and the progress bar, just as the first
  // update's did.
  EXPECT_EQ(ui.calls().at(firstCalls), "status: ");
  EXPECT_EQ(ui.calls().at(firstCalls + 1), "progress 0");
}

TEST_F(SessionTest, LogFileThatCannotBeCreatedIsReportedToTheFrontEnd) {
  // The log's folder does not exist, so the file cannot be created. The command's result says so,
  // while the status still shows the failure.
  WriteControlFile("BIN", "fw.bin", "no-such-folder/update.log");
  EXPECT_EQ(Update({BoxAnswer::No}), kLogNotCreated);
  EXPECT_EQ(ui.statusText(), LoadText(msg::kUpdateFailed));
}

TEST_F(SessionTest, NoLogFileNameWritesNothing) {
  // An empty log name still completes the update and returns kLogWritten, but no log file is made.
  WriteControlFile("BIN", "fw.bin", "");
  EXPECT_EQ(Update({BoxAnswer::Yes, BoxAnswer::Ok}), kLogWritten);
  EXPECT_FALSE(FileExists("update.log"));
}

struct PositionRow {
  std::int32_t done;
  std::int32_t total;
  std::optional<int> position;
};

// A plain test, not the session fixture: it checks only the position computed from a hand-made
// state.
class TimerPositionTest : public ::testing::TestWithParam<PositionRow> {};

TEST_P(TimerPositionTest, IsDoneTimesHundredOverTotal) {
  UpdaterState state;
  state.blocksDone = GetParam().done;
  state.blocksTotal = GetParam().total;
  EXPECT_EQ(TimerProgressPosition(state), GetParam().position);
}

// The position is done times 100 over total, rounded down. For example, 23 times 100 is 2300, and
// 2300 over 60 is 38.33, so 38. Likewise 59 of 60 gives 98. A total of zero gives no position at
// all, even with 5 blocks done.
INSTANTIATE_TEST_SUITE_P(Table, TimerPositionTest,
                         ::testing::Values(PositionRow{0, 0, std::nullopt},
                                           PositionRow{5, 0, std::nullopt},
                                           PositionRow{0, 60, 0}, PositionRow{23, 60, 38},
                                           PositionRow{30, 60, 50}, PositionRow{59, 60, 98},
                                           PositionRow{60, 60, 100}));

}  // namespace
}  // namespace qmd::test
