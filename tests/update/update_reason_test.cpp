// What a record says of an update: its result, a stable reason and the box
// that told of the fault, from real updates ending at each point where one
// can end, a stop at a question or among the blocks included.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "device/frame.h"
#include "resources/catalogue.h"
#include "tests/update/session_fixture.h"
#include "update/stoppable_port.h"
#include "update/update_reason.h"

namespace qmd::test {
namespace {

// Short names for the queued answers. kStop answers a box as if the user had stopped the update
// there.
constexpr BoxAnswer kYes = BoxAnswer::Yes;
constexpr BoxAnswer kNo = BoxAnswer::No;
constexpr BoxAnswer kOk = BoxAnswer::Ok;
constexpr BoxAnswer kStop = BoxAnswer::Stopped;

using ReasonTest = SessionTest;

// One real update per way an update can end. Each is checked for the result the command returns,
// the reason code derived from it, and the box, if any, that is recorded as having reported the
// fault.
TEST_F(ReasonTest, EachWayAnUpdateEndsHasItsResultReasonAndBox) {
  struct Case {
    const char* name;
    std::function<void(ReasonTest&)> arrange;
    std::vector<BoxAnswer> answers;
    // Unset means the update is never stopped. A count makes the stop check fire as soon as
    // blocksDone reaches it.
    std::optional<int> stopAfterBlocks;  // the user stops once this many are written
    UpdateResult result;
    const char* reason;
    std::optional<std::uint16_t> box;
  };
  const auto none = [](ReasonTest&) {};
  const Case cases[] = {
      {"completed", none, {kYes, kOk}, {}, UpdateResult::Completed, "none", {}},
      {"erase answered No", none, {kNo}, {}, UpdateResult::Failed, "declined", {}},
      {"Ctrl-C at the erase question", none, {kStop}, {}, UpdateResult::Stopped,
       "stopped_at_question", {}},
      {"recording kept", [](ReasonTest& t) { t.loggerOptions.recording = true; }, {kYes, kNo}, {},
       UpdateResult::Failed, "recording_declined", {}},
      {"Ctrl-C at the recording question",
       [](ReasonTest& t) { t.loggerOptions.recording = true; }, {kYes, kStop}, {},
       UpdateResult::Stopped, "stopped_at_question", {}},
      {"another model", [](ReasonTest& t) { t.loggerOptions.modelCode = {0x12, 0x34}; }, {kNo}, {},
       UpdateResult::Failed, "identity", {}},
      {"unplugged before the open", [](ReasonTest& t) { t.ports.openResult = kCommOpenFailed; },
       {kNo}, {}, UpdateResult::Failed, "not_connected", {}},
      {"firmware missing", [](ReasonTest& t) { t.WriteControlFile("BIN", "missing.bin"); }, {kOk},
       {}, UpdateResult::Failed, "firmware_missing", msg::kFirmwareFileError},
      {"check mode refused", [](ReasonTest& t) { t.loggerOptions.refuseCommand = kCmdCheckMode; },
       {kYes, kOk}, {}, UpdateResult::Failed, "check_mode", msg::kCheckModeError},
      {"echo differs", [](ReasonTest& t) { t.loggerOptions.badEchoBlock = 30; }, {kYes, kOk}, {},
       UpdateResult::Failed, "echo_differs", msg::kWriteFailed},
      {"no echo", [](ReasonTest& t) { t.loggerOptions.noEchoBlock = 30; }, {kYes, kOk}, {},
       UpdateResult::Failed, "no_answer", msg::kWriteFailed},
      {"echo frame broken", [](ReasonTest& t) { t.loggerOptions.brokenEchoBlock = 30; },
       {kYes, kOk}, {}, UpdateResult::Failed, "bad_answer", msg::kWriteFailed},
      // The failed write a stop brings about is no fault of the logger's.
      {"stopped while writing", none, {kYes, kOk}, 10, UpdateResult::Stopped,
       "stopped_while_writing", {}},
  };
  // The same fixture serves every case, so each pass restores healthy logger options, a working
  // open and the control file before the case's own arrange changes them.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReasonTest& t = *this;
    loggerOptions = {};
    ports.openResult = kCommOk;
    WriteControlFile("BIN", "fw.bin");
    c.arrange(t);
    // The logger is rebuilt only after arrange, so options such as recording or a bad echo block
    // take effect for this case.
    logger = LoggerModel(loggerOptions);
    for (const BoxAnswer answer : c.answers) ui.AnswerNextBox(answer);
    // Checked both by the port wrapper and by the session. With no count it always returns false,
    // so only the "stopped while writing" case can stop.
    const StopCheck stop = [&c, this] {
      return c.stopAfterBlocks && state.blocksDone >= *c.stopAfterBlocks;
    };
    StoppablePortAccess stoppable(ports, stop);
    // A separate session built over the stoppable port and the same stop check. It shares the
    // fixture's UI, state and settings, so state.blocksDone is what the check reads.
    UpdateSession stoppableSession{ui, state, settings, dir, updateInProgress, stoppable, stop};
    const UpdateOutcome outcome = RunUpdateCommand(stoppableSession);
    // No answer is left over, so each case queued exactly the boxes its update asked. An extra
    // answer would hide a missing question.
    EXPECT_EQ(ui.unansweredBoxes(), 0u);
    EXPECT_EQ(outcome.result, c.result);
    // The reason is derived from the outcome together with the total block count, so "stopped
    // while writing" is told apart from a stop at a question.
    EXPECT_EQ(ReasonCode(ReasonOf(outcome, state.blocksTotal)), c.reason);
    EXPECT_EQ(RecordedBox(outcome), c.box);
    if (c.stopAfterBlocks) {
      // The stop lands exactly at the count: with 10, no eleventh block is counted, even though
      // the write it cut short failed.
      EXPECT_EQ(state.blocksDone, *c.stopAfterBlocks);
    }
  }
}

}  // namespace
}  // namespace qmd::test
