#include "replay_fixture.h"

#include <gtest/gtest.h>

#include "device/device_commands.h"
#include "device/frame.h"
#include "tests/support/fake_ui.h"
#include "update/update_command.h"

namespace qmd::test {
namespace {

constexpr std::uint32_t kWindowEnd = 0x18000;
constexpr int kYesAnswers = 4;  // more than any update asks

}  // namespace

std::string FirmwareOfTrace(const Trace& trace) {
  std::string image(kWindowEnd, '\0');
  std::fill(image.begin() + BlockOffset(kFirstBlock), image.end(), '\xFF');
  for (const TraceRecord& record : trace.records) {
    const auto& d = record.data;
    if (record.op != TraceOp::Write || d.size() != kBlockFrameSize || d[1] != kCmdFlash) continue;
    std::copy(d.begin() + 5, d.begin() + 5 + kBlockSize, image.begin() + BlockOffset(d[2]));
  }
  return image;
}

ReplayOutcome ReplayUpdate(const Trace& trace, const std::string& firmware) {
  const ScratchDir dir("qmd-replay");
  dir.Write("Update318Mng.txt", "#TT QMD-318 Updater\r\n#FK BIN\r\n#FN fw.bin\r\n#LG update.log\r\n");
  dir.Write("fw.bin", firmware);

  const ReplayScript script = BuildReplayScript(trace);
  ReplayOutcome outcome;
  outcome.requests = script.requests.size();
  ManualClock clock;
  FakeUi ui(clock);
  for (int i = 0; i < kYesAnswers; ++i) ui.AnswerNextBox(BoxAnswer::Yes);
  UpdaterState state;
  ControlSettings settings;
  std::int32_t updateInProgress = 0;
  ReplayPortAccess ports(script, LinkServices{&clock, [&ui] { ui.DispatchPendingEvents(); }},
                         outcome.progress);
  UpdateSession session{ui, state, settings, dir.str(), updateInProgress, ports};
  OnUpdateClicked(session);
  outcome.log = dir.Read("update.log");
  return outcome;
}

}  // namespace qmd::test
