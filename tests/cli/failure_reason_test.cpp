// The bench summary's reason: what the outcome tells, in a few words, with
// the cause named rather than its consequence (a port that did not open
// fails the identity check next; the summary says the port).
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include <unistd.h>

#include "cli/failure_reason.h"
#include "device/device_commands.h"
#include "resources/catalogue.h"
#include "tests/support/english_texts.h"
#include "tests/support/scratch_dir.h"

namespace qmd::cli {
namespace {

// Builds a failed outcome from a message box id and an optional detail. The stopped case below
// starts from it and then replaces the result, keeping block 12.
UpdateOutcome Failed(std::uint16_t box, FailureDetail failure = {}) {
  UpdateOutcome outcome;
  outcome.result = UpdateResult::Failed;
  outcome.failureBox = box;
  outcome.failure = failure;
  return outcome;
}

TEST(FailureReason, NamesTheCauseInAFewWords) {
  const test::EnglishTexts english;
  test::ScratchDir devices{"qmd-reason"};
  devices.Write("ttyACM6", "");
  const std::string held = devices.File("ttyACM6");
  // The stream stays open for the whole test, so this process holds the file. That is how the
  // "busy, holder seen" case can expect this program's name and pid; ttyACM7 is never written or
  // opened, so its case expects only "busy".
  std::ifstream holding(held);  // this test program holds the port, as minicom would
  std::string comm = test::ReadFile("/proc/self/comm");
  // /proc/self/comm ends in a newline, which is dropped so that the name matches inside the
  // expected reason.
  comm.pop_back();

  UpdateOutcome completed;
  completed.result = UpdateResult::Completed;
  // The outcome still carries failedBlock 12, yet the expected reason is "stopped by the user",
  // not a write failure at a block.
  UpdateOutcome stopped = Failed(msg::kWriteFailed, {.failedBlock = 12});
  stopped.result = UpdateResult::Stopped;
  struct Case {
    const char* name;
    UpdateOutcome outcome;
    std::string device;
    std::string reason;
  };
  // The busy, permission and unplugged rows also carry identityError -1, but each expects the
  // open's cause, so the open detail is what decides their reason.
  const Case cases[] = {
      {"completed", completed, held, "-"},
      {"stopped mid-write", stopped, held, "stopped by the user"},
      {"another model", Failed(0, {.identityError = -2}), held, "identity error (-2)"},
      {"block failed", Failed(msg::kWriteFailed, {.failedBlock = 31}), held,
       "write failed at block 31/60"},
      {"busy, holder seen",
       Failed(0, {.openResult = kCommAccessDenied, .openRefusal = AccessRefusal::Busy,
                  .identityError = -1}),
       held, "busy (" + comm + ", pid " + std::to_string(::getpid()) + ")"},
      {"busy, holder not seen",
       Failed(0, {.openResult = kCommAccessDenied, .openRefusal = AccessRefusal::Busy,
                  .identityError = -1}),
       devices.File("ttyACM7"), "busy"},
      {"permission denied",
       Failed(0, {.openResult = kCommAccessDenied, .openRefusal = AccessRefusal::PermissionDenied,
                  .identityError = -1}),
       held, "permission denied"},
      {"unplugged before the open", Failed(0, {.openResult = kCommOpenFailed, .identityError = -1}),
       held, "not connected"},
      {"erase answered No", Failed(0, {.declinedQuestion = msg::kConfirmErase}), held,
       "erase declined"},
      {"recording kept", Failed(0, {.declinedQuestion = msg::kConfirmStopRecording}), held,
       "recording not stopped"},
      {"erase failed", Failed(msg::kEraseFailed), held, "erase failed"},
      {"conversion", Failed(msg::kConversionError), held, "conversion error"},
  };
  // Each row is checked on its own, naming its row on failure; a mismatch in one row does not stop
  // the rest.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FailureReason(c.outcome, c.device), c.reason);
  }
}

}  // namespace
}  // namespace qmd::cli
