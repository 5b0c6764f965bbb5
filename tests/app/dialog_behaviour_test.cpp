// The dialog's behaviour without a toolkit, through a view that records what
// it is asked to do: what both the Qt and the Win32 dialog show follows from
// these calls alone.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/dialog_behaviour.h"
#include "link/clock.h"
#include "resources/catalogue.h"
#include "memory_port_access.h"
#include "scoped_env.h"
#include "scratch_dir.h"
#include "sim/logger_model.h"
#include "update/control_settings.h"

namespace qmd::test {
namespace {

class RecordingView final : public DialogView {
 public:
  std::vector<std::string> calls;
  // Called on each box in turn; the answer it returns is the user's.
  std::vector<std::function<BoxAnswer()>> answers;
  // Called on each dispatch during an update, with the blocks done.
  std::function<void()> onDispatch;
  DialogBehaviour* behaviour = nullptr;
  int ends = 0;
  bool endedWhileCommandRan = false;

  BoxAnswer ShowBox(std::string_view text, std::string_view caption, BoxIcon icon,
                    BoxButtons buttons) override {
    calls.push_back("box " + std::string(text) + " | " + std::string(caption) +
                    (icon == BoxIcon::Warning ? " | warning" : " | information") +
                    (buttons == BoxButtons::Ok ? " | ok" : " | yes/no"));
    if (answers.empty()) return buttons == BoxButtons::Ok ? BoxAnswer::Ok : BoxAnswer::No;
    const auto answer = std::move(answers.front());
    answers.erase(answers.begin());
    return answer();
  }
  void CloseOpenBoxes() override { calls.push_back("close boxes"); }
  std::string ApplicationName() const override { return "qmd318-updater"; }
  void SetWindowCaption(std::string_view text) override {
    calls.push_back("caption " + std::string(text));
  }
  void SetControlText(int control, std::string_view text) override {
    calls.push_back("text " + std::to_string(control) + " " + std::string(text));
  }
  void EnableControl(int, bool) override {}
  void SetProgressRange(int lower, int upper) override {
    calls.push_back("range " + std::to_string(lower) + " " + std::to_string(upper));
  }
  void SetProgressPos(int position) override { calls.push_back("pos " + std::to_string(position)); }
  void StartTimer(int id, int periodMs) override {
    calls.push_back("timer " + std::to_string(id) + " " + std::to_string(periodMs));
  }
  void StopTimer(int id) override { calls.push_back("kill timer " + std::to_string(id)); }
  void DispatchPendingEvents() override {
    if (onDispatch) onDispatch();
  }
  void EndDialog(DialogEnd end) override {
    ++ends;
    endedWhileCommandRan = endedWhileCommandRan || behaviour->commandRunning();
    calls.push_back(end == DialogEnd::Ok ? "end ok" : "end cancel");
  }

  bool Saw(const std::string& call) const {
    return std::find(calls.begin(), calls.end(), call) != calls.end();
  }
};

// Discovery that saw logger ports but could open none of them.
class RefusingPortAccess final : public PortAccess {
 public:
  explicit RefusingPortAccess(std::vector<PortProbe> refused) : refused_(std::move(refused)) {}
  int FindDevicePort() override { return -1; }
  int OpenDevicePort(int, SerialPort&) override {
    ADD_FAILURE() << "no port may be opened when none was found";
    return kCommOpenFailed;
  }
  std::vector<PortProbe> RefusedPorts() const override { return refused_; }

 private:
  std::vector<PortProbe> refused_;
};

class DialogBehaviourTest : public ::testing::Test {
 protected:
  DialogBehaviourTest() {
    DialogBehaviourOptions options;
    options.clock = &clock;
    options.programDir = dir.str();
    options.makePortAccess = [this](LinkServices services) -> std::unique_ptr<PortAccess> {
      if (refusedPorts) return std::make_unique<RefusingPortAccess>(*refusedPorts);
      return std::make_unique<MemoryPortAccess>(logger, clock, std::move(services));
    };
    behaviour = std::make_unique<DialogBehaviour>(view, state, std::move(options));
    view.behaviour = behaviour.get();
  }

  void WriteUpdatePackage() {
    dir.Write(kControlFileName,
              "#TT QMD-318 Updater\r\n#PV Ver 2.10\r\n#FK BIN\r\n#FN fw.bin\r\n#LG update.log\r\n");
    std::string firmware(0x18000, '\0');
    for (std::size_t i = 0; i < firmware.size(); ++i) firmware[i] = static_cast<char>(i * 7 + 1);
    dir.Write("fw.bin", firmware);
  }

  // Runs `action` once, at the first dispatch after `blocks` blocks are written.
  void AtBlock(int blocks, std::function<void()> action) {
    view.onDispatch = [this, blocks, action = std::move(action), done = false]() mutable {
      if (!done && state.blocksDone >= blocks) {
        done = true;
        action();
      }
    };
  }

  static std::function<BoxAnswer()> Answer(BoxAnswer answer) {
    return [answer] { return answer; };
  }

  ScratchDir dir{"qmd-behaviour"};
  // Set: discovery finds no logger and reports these ports as refused.
  std::optional<std::vector<PortProbe>> refusedPorts;
  ManualClock clock;
  LoggerModel logger;
  UpdaterState state;
  RecordingView view;
  std::unique_ptr<DialogBehaviour> behaviour;
};

TEST_F(DialogBehaviourTest, StartShowsTheControlFileInItsOrder) {
  const std::string pressUpdate = "text 1002 " + LoadText(msg::kPressUpdate);
  struct Case {
    bool withControlFile;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {false,
       {"box " + LoadText(msg::kControlFileFaulty) + " |  | warning | ok", "caption ",
        "text 1003 ", "text 1002 ", "range 0 100", pressUpdate}},
      {true,
       {"caption QMD-318 Updater", "text 1003 Ver 2.10", "text 1002 ", "range 0 100",
        pressUpdate}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.withControlFile);
    if (c.withControlFile) WriteUpdatePackage();
    view.calls.clear();
    behaviour->OnInitDialog();
    EXPECT_EQ(view.calls, c.calls);
    EXPECT_EQ(behaviour->programDir(), dir.str());
    EXPECT_EQ(behaviour->updateInProgress(), 0);
  }
}

TEST_F(DialogBehaviourTest, TimerShowsBlocksDoneInHundredthsOnlyOnceBlocksAreCounted) {
  behaviour->OnTimer(kProgressTimerId);
  state.blocksTotal = 60;
  state.blocksDone = 59;
  behaviour->OnTimer(kProgressTimerId + 1);
  behaviour->OnTimer(kProgressTimerId);
  EXPECT_EQ(view.calls, std::vector<std::string>{"pos 98"});
}

// Close at block 20: 1015 answered Yes, then 1016; the update runs to its end
// and only then does the dialog end, once.
TEST_F(DialogBehaviourTest, CloseDuringUpdateEndsOnlyAfterTheCommandReturns) {
  WriteUpdatePackage();
  behaviour->OnInitDialog();
  view.answers = {Answer(BoxAnswer::Yes), Answer(BoxAnswer::Yes), Answer(BoxAnswer::Ok),
                  Answer(BoxAnswer::Ok)};
  AtBlock(20, [this] { behaviour->OnCloseRequest(DialogEnd::Ok); });

  behaviour->OnUpdateClicked();

  EXPECT_TRUE(view.Saw("box " + LoadText(msg::kConfirmQuit) + " | qmd318-updater | warning | yes/no"));
  EXPECT_TRUE(view.Saw("box " + LoadText(msg::kUpdateAgain) + " | qmd318-updater | warning | ok"));
  EXPECT_TRUE(view.Saw("timer 1234 2000"));
  EXPECT_EQ(view.ends, 1);
  EXPECT_FALSE(view.endedWhileCommandRan);
  EXPECT_EQ(view.calls.back(), "end ok");
  EXPECT_TRUE(dir.Read("update.log").ends_with("Update completed.\r\n"));
}

TEST_F(DialogBehaviourTest, CloseAnsweredNoLeavesTheUpdateAndTheDialogAlone) {
  WriteUpdatePackage();
  behaviour->OnInitDialog();
  view.answers = {Answer(BoxAnswer::Yes), Answer(BoxAnswer::No), Answer(BoxAnswer::Ok)};
  AtBlock(20, [this] { behaviour->OnCloseRequest(DialogEnd::Cancel); });

  behaviour->OnUpdateClicked();
  EXPECT_EQ(view.ends, 0);
  EXPECT_FALSE(view.Saw("box " + LoadText(msg::kUpdateAgain) + " | qmd318-updater | warning | ok"));

  // Idle again: the next close ends at once, without a question.
  view.calls.clear();
  behaviour->OnCloseRequest(DialogEnd::Cancel);
  EXPECT_EQ(view.calls, std::vector<std::string>{"end cancel"});
}

// A stop while the erase question waits: the boxes go, the question counts
// as No, nothing is erased, and the dialog ends once the command returned.
TEST_F(DialogBehaviourTest, StopWhileABoxWaitsClosesItAndEndsAfterTheCommand) {
  WriteUpdatePackage();
  behaviour->OnInitDialog();
  view.answers = {[this] {
    behaviour->OnStopRequest();
    return BoxAnswer::No;
  }};

  behaviour->OnUpdateClicked();

  EXPECT_TRUE(view.Saw("close boxes"));
  EXPECT_EQ(view.ends, 1);
  EXPECT_FALSE(view.endedWhileCommandRan);
  EXPECT_EQ(view.calls.back(), "end cancel");
  // No box after the stop: the failure is only in the status line and the log.
  const auto stop = std::find(view.calls.begin(), view.calls.end(), "close boxes");
  EXPECT_EQ(std::count_if(stop, view.calls.end(),
                          [](const std::string& call) { return call.starts_with("box "); }),
            0);
  EXPECT_TRUE(dir.Read("update.log").ends_with("Update unsuccessful.\r\n"));
}

// The logger is there but its port would not open: box 1002 exactly as
// always, then one information box that names each port, why it refused
// (for a busy one, who holds it) and what to do.
TEST_F(DialogBehaviourTest, RefusedPortsAreExplainedAfterNotConnected) {
  WriteUpdatePackage();
  behaviour->OnInitDialog();
  ScratchDir devices{"qmd-devices"};
  devices.Write("ttyACM2", "");
  devices.Write("ttyACM6", "");
  const ScopedEnv devDir("QMD318_DEVDIR", devices.str().c_str());
  // This test program holds COM7's device, as minicom would.
  std::ifstream held(devices.File("ttyACM6"));
  std::string comm = ReadFile("/proc/self/comm");
  comm.pop_back();
  const std::string holder = comm + ", pid " + std::to_string(::getpid());
  const std::string com3 = "COM3 (" + devices.File("ttyACM2") + ")";
  const std::string com7 = "COM7 (" + devices.File("ttyACM6") + ")";

  const std::string notConnected = "box " + LoadText(msg::kNotConnected) + " | QMD-318 Updater | warning | ok";
  const auto info = [](const std::string& text) {
    return "box " + text + " | QMD-318 Updater | information | ok";
  };
  const std::string heldBy = FillText(LoadText(msg::kPortHeldBy), {com7, holder});
  const std::string heldByNobody = FillText(LoadText(msg::kPortHeld), {com3});
  struct Case {
    const char* name;
    std::vector<PortProbe> refused;
    std::vector<std::string> boxes;
  };
  const Case cases[] = {
      {"none refused", {}, {notConnected}},
      {"busy, holder seen", {{7, kCommAccessDenied, AccessRefusal::Busy}}, {notConnected, info(heldBy)}},
      {"busy, holder not seen", {{3, kCommAccessDenied, AccessRefusal::Busy}},
       {notConnected, info(heldByNobody)}},
      {"permission denied", {{3, kCommAccessDenied, AccessRefusal::PermissionDenied}},
       {notConnected, info(FillText(LoadText(msg::kPortNotPermitted), {com3}))}},
      {"two ports", {{3, kCommAccessDenied, AccessRefusal::Busy}, {7, kCommAccessDenied, AccessRefusal::Busy}},
       {notConnected, info(heldByNobody + "\n\n" + heldBy)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    refusedPorts = c.refused;
    view.calls.clear();
    behaviour->OnUpdateClicked();
    std::vector<std::string> boxes;
    for (const std::string& call : view.calls) {
      if (call.starts_with("box ")) boxes.push_back(call);
    }
    EXPECT_EQ(boxes, c.boxes);
    EXPECT_FALSE(behaviour->commandRunning());
  }
  EXPECT_NE(heldBy.find(com7), std::string::npos);
  EXPECT_NE(heldBy.find(holder), std::string::npos);
  EXPECT_EQ(heldBy.find('%'), std::string::npos);
}

}  // namespace
}  // namespace qmd::test
