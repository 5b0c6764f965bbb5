/*
 * Replays a whole Update command against a recorded trace, in memory and on a manual clock, and
 * gathers the log file, boxes, status line and timing faults it produced. The firmware is rebuilt
 * from the trace's own block frames, so a faithful updater sends byte-identical requests.
 * ReplayPortAccess serves the recorded answers and notes mismatches in the outcome's progress.
 * TimedPortAccess sits in front of it and wraps each opened port's line in a TimedLine that gets
 * the clock and the event list. TimingFaults examines those events once the update has returned.
 */
#include "replay_fixture.h"

#include <gtest/gtest.h>

#include "tests/support/line_timing.h"
#include "update/update_command.h"

namespace qmd::test {
namespace {

// The protocol's numbers, written out apart from the code under test: a block
// frame is 01 C5 b 00 04, 1024 data bytes and a checksum, and block b holds
// the image from (b + 35) * 1024.
constexpr std::size_t kBlockFrame = 1031;
constexpr std::size_t kBlock = 1024;
constexpr std::uint8_t kWriteCommand = 0xC5;
constexpr std::size_t kWindowBegin = 0x9000;
constexpr std::size_t kWindowEnd = 0x18000;
constexpr std::size_t Offset(std::size_t block) { return (block + 35) * kBlock; }
// Worked check: block 1 starts at (1 + 35) * 1024 = 0x9000, and block 60 starts at 95 * 1024 =
// 0x17C00 and ends at 0x18000, so blocks 1 to 60 fill the window exactly.
static_assert(Offset(1) == kWindowBegin && Offset(60) + kBlock == kWindowEnd);

constexpr int kYesAnswers = 4;  // more than any update asks

// Opens the recorded port and notes, with the clock's time, what the host does on it.
class TimedPortAccess final : public PortAccess {
 public:
  TimedPortAccess(PortAccess& inner, Clock& clock, std::vector<LineEvent>& events)
      : inner_(inner), clock_(clock), events_(events) {}

  int FindDevicePort() override { return inner_.FindDevicePort(); }
  int OpenDevicePort(int portNumber, SerialPort& port) override {
    const int result = inner_.OpenDevicePort(portNumber, port);
    // Only an open port is wrapped. A failed open passes the inner result and the closed port
    // through unchanged.
    if (port.IsOpen()) {
      // The services are copied out before the port is moved into the TimedLine, so the new
      // SerialPort keeps the same clock and event hook.
      LinkServices services = port.services();
      port = SerialPort(std::make_unique<TimedLine>(std::move(port), clock_, events_),
                        std::move(services));
    }
    return result;
  }

 private:
  PortAccess& inner_;
  Clock& clock_;
  std::vector<LineEvent>& events_;
};

}  // namespace

std::string FirmwareOfTrace(const Trace& trace) {
  // Bytes below 0x9000 stay zero. The window is filled with 0xFF first, so any block the trace
  // never sent reads back as 0xFF.
  std::string image(kWindowEnd, '\0');
  std::fill(image.begin() + kWindowBegin, image.end(), '\xFF');
  for (const TraceRecord& record : trace.records) {
    const auto& d = record.data;
    // Only writes of exactly one block frame with command byte 0xC5 count; break bytes and short
    // commands are skipped.
    if (record.op != TraceOp::Write || d.size() != kBlockFrame || d[1] != kWriteCommand) continue;
    // Data starts after the 5-byte header, and the frame's third byte picks the block. For
    // example, block 60 lands at 0x17C00.
    std::copy(d.begin() + 5, d.begin() + 5 + kBlock, image.begin() + Offset(d[2]));
  }
  return image;
}

ReplayOutcome ReplayUpdate(const Trace& trace, const std::string& firmware) {
  const ScratchDir dir("qmd-replay");
  // The control file names fw.bin as the firmware and update.log as the log, which is read back
  // once the update returns.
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
  // The replay port runs on the manual clock and dispatches the fake UI's pending events through
  // the hook. Its mismatch report goes straight into the outcome.
  ReplayPortAccess recorded(script, LinkServices{&clock, [&ui] { ui.DispatchPendingEvents(); }},
                            outcome.progress);
  std::vector<LineEvent> events;
  TimedPortAccess ports(recorded, clock, events);
  UpdateSession session{ui, state, settings, dir.str(), updateInProgress, ports};
  OnUpdateClicked(session);
  outcome.log = dir.Read("update.log");
  outcome.boxes = ui.boxes();
  outcome.status = ui.statusText();
  outcome.timing = TimingFaults(events);
  return outcome;
}

}  // namespace qmd::test
