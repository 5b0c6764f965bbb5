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
#include "line_timing.h"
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
  // Boxes shown without waiting, still up: their text and what answers them.
  struct Waiting {
    std::string text;
    BoxButtons buttons;
    std::function<void(BoxAnswer)> answered;
  };
  std::vector<Waiting> waiting;

  void ShowBoxWithoutWaiting(std::string_view text, std::string_view caption, BoxIcon icon,
                             BoxButtons buttons, std::function<void(BoxAnswer)> answered) override {
    calls.push_back("waiting box " + std::string(text) + " | " + std::string(caption) +
                    (icon == BoxIcon::Warning ? " | warning" : " | information") +
                    (buttons == BoxButtons::Ok ? " | ok" : " | yes/no"));
    waiting.push_back({std::string(text), buttons, std::move(answered)});
  }
  // Answers the oldest box that is up, as its button would.
  void AnswerWaiting(BoxAnswer answer) {
    ASSERT_FALSE(waiting.empty());
    Waiting box = std::move(waiting.front());
    waiting.erase(waiting.begin());
    box.answered(answer);
  }
  void CloseOpenBoxes() override {
    calls.push_back("close boxes");
    while (!waiting.empty()) AnswerWaiting(waiting.front().buttons == BoxButtons::Ok ? BoxAnswer::Ok : BoxAnswer::No);
  }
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
  void HoldSessionOpen(std::string_view reason) override {
    calls.push_back("hold session " + std::string(reason));
  }
  void LetSessionEnd() override { calls.push_back("let session end"); }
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
    options.makePortAccess = makePorts;
    behaviour = std::make_unique<DialogBehaviour>(view, state, std::move(options));
    view.behaviour = behaviour.get();
  }

  PortAccessFactory makePorts = [this](LinkServices services) -> std::unique_ptr<PortAccess> {
      if (refusedPorts) return std::make_unique<RefusingPortAccess>(*refusedPorts);
      return std::make_unique<MemoryPortAccess>(logger, clock, std::move(services), &line);
  };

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
  std::vector<LineEvent> line;  // every call on the logger's port, timed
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

// Escape (Cancel) or the Close button (Ok) at block 20, box 1015 left up for
// ten seconds of the clock. The question never holds up the writes: every
// pause keeps its length and the blocks go on. No: the update runs to its
// end and the dialog stays. Yes: no block begins after it, 1016 is shown
// without waiting, the log tells the stop, and the dialog ends once the
// command has returned and 1016 is answered.
TEST_F(DialogBehaviourTest, CloseQuestionDuringTheBlocksNeverHoldsUpTheWrites) {
  struct Case {
    const char* name;
    DialogEnd end;
    BoxAnswer answer;
  };
  const Case cases[] = {
      {"Escape, No", DialogEnd::Cancel, BoxAnswer::No},
      {"Close, No", DialogEnd::Ok, BoxAnswer::No},
      {"Escape, Yes", DialogEnd::Cancel, BoxAnswer::Yes},
      {"Close, Yes", DialogEnd::Ok, BoxAnswer::Yes},
  };
  const std::string quitBox = "waiting box " + LoadText(msg::kConfirmQuit) + " | qmd318-updater | warning | yes/no";
  const std::string againBox = "waiting box " + LoadText(msg::kUpdateAgain) + " | qmd318-updater | warning | ok";
  WriteUpdatePackage();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    logger = LoggerModel();
    line.clear();
    view = RecordingView();
    behaviour = std::make_unique<DialogBehaviour>(view, state, DialogBehaviourOptions{&clock, dir.str(), makePorts});
    view.behaviour = behaviour.get();
    behaviour->OnInitDialog();
    view.answers = {Answer(BoxAnswer::Yes)};  // 1008: erase
    std::uint64_t askedAt = 0;
    int blocksAsked = -1;
    std::size_t blocksAtAnswer = 0;
    view.onDispatch = [&] {
      if (blocksAsked < 0 && state.blocksDone >= 20) {
        blocksAsked = state.blocksDone;
        askedAt = clock.NowMs();
        behaviour->OnCloseRequest(c.end);
        // Asked twice while up: still one question.
        behaviour->OnCloseRequest(c.end);
      } else if (blocksAsked >= 0 && blocksAtAnswer == 0 && clock.NowMs() >= askedAt + 10'000) {
        blocksAtAnswer = logger.Blocks().size();
        view.AnswerWaiting(c.answer);
      }
    };

    behaviour->OnUpdateClicked();

    EXPECT_EQ(std::count(view.calls.begin(), view.calls.end(), quitBox), 1);
    EXPECT_TRUE(TimingFaults(line).empty()) << TimingFaults(line).front();
    EXPECT_GT(blocksAtAnswer, static_cast<std::size_t>(blocksAsked) + 5);
    EXPECT_FALSE(behaviour->commandRunning());
    if (c.answer == BoxAnswer::No) {
      EXPECT_EQ(logger.Blocks().size(), 60u);
      EXPECT_TRUE(dir.Read("update.log").ends_with("Update completed.\r\n"));
      EXPECT_FALSE(view.Saw(againBox));
      EXPECT_EQ(view.ends, 0);
      continue;
    }
    // The block whose break was sent is finished; none begins after.
    EXPECT_GE(logger.Blocks().size(), blocksAtAnswer);
    EXPECT_LE(logger.Blocks().size(), blocksAtAnswer + 1);
    EXPECT_TRUE(dir.Read("update.log").ends_with("Update stopped by the user.\r\nUpdate unsuccessful.\r\n"));
    EXPECT_TRUE(view.Saw(againBox));
    // The failure the stop brought about asks nothing more: 1016 said it.
    EXPECT_EQ(std::count_if(view.calls.begin(), view.calls.end(),
                            [](const std::string& call) { return call.starts_with("box "); }),
              1);
    EXPECT_EQ(view.ends, 0);  // 1016 still up
    view.AnswerWaiting(BoxAnswer::Ok);
    EXPECT_EQ(view.ends, 1);
    EXPECT_EQ(view.calls.back(), c.end == DialogEnd::Ok ? "end ok" : "end cancel");
  }
}

// The update ended while 1015 was up: Yes ends the dialog without 1016, No
// leaves it; idle again, the next close ends at once without a question.
TEST_F(DialogBehaviourTest, CloseQuestionAnsweredAfterTheUpdate) {
  WriteUpdatePackage();
  for (const BoxAnswer answer : {BoxAnswer::No, BoxAnswer::Yes}) {
    view = RecordingView();
    behaviour = std::make_unique<DialogBehaviour>(view, state, DialogBehaviourOptions{&clock, dir.str(), makePorts});
    view.behaviour = behaviour.get();
    behaviour->OnInitDialog();
    logger = LoggerModel();
    view.answers = {Answer(BoxAnswer::Yes), Answer(BoxAnswer::Ok)};
    AtBlock(20, [this] { behaviour->OnCloseRequest(DialogEnd::Cancel); });
    behaviour->OnUpdateClicked();
    ASSERT_EQ(view.waiting.size(), 1u);
    view.AnswerWaiting(answer);
    EXPECT_FALSE(view.Saw("waiting box " + LoadText(msg::kUpdateAgain) + " | qmd318-updater | warning | ok"));
    EXPECT_EQ(view.ends, answer == BoxAnswer::Yes ? 1 : 0);
    EXPECT_TRUE(dir.Read("update.log").ends_with("Update completed.\r\n"));
    if (answer == BoxAnswer::No) {
      view.calls.clear();
      behaviour->OnCloseRequest(DialogEnd::Cancel);
      EXPECT_EQ(view.calls, std::vector<std::string>{"end cancel"});
    }
  }
}

// A stop while 1015 is up: the question goes as No, and the stop ends the
// dialog once the log is written, with no box after it.
TEST_F(DialogBehaviourTest, StopWhileTheCloseQuestionIsUp) {
  WriteUpdatePackage();
  behaviour->OnInitDialog();
  view.answers = {Answer(BoxAnswer::Yes)};
  int at = 0;
  view.onDispatch = [&] {
    if (state.blocksDone >= 20 && at == 0) {
      at = 20;
      behaviour->OnCloseRequest(DialogEnd::Cancel);
    } else if (state.blocksDone >= 22 && at == 20) {
      at = 22;
      behaviour->OnStopRequest();
    }
  };
  behaviour->OnUpdateClicked();
  EXPECT_TRUE(view.waiting.empty());
  EXPECT_FALSE(view.Saw("waiting box " + LoadText(msg::kUpdateAgain) + " | qmd318-updater | warning | ok"));
  EXPECT_EQ(view.ends, 1);
  EXPECT_EQ(view.calls.back(), "end cancel");
  EXPECT_LE(logger.Blocks().size(), 23u);
  EXPECT_TRUE(dir.Read("update.log").ends_with("Update stopped by the user.\r\nUpdate unsuccessful.\r\n"));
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

// The session is to end (logoff, restart) during an update. Once the erase
// is answered, a query is refused and the blocks go on, and only a real end
// (forced past the refusal) stops them; the end called off changes nothing.
// While the erase is asked nothing is erased yet: the update stops as it
// did. The reason is held from the erase answer to the command's return.
TEST_F(DialogBehaviourTest, SessionEndDuringAnUpdate) {
  struct Case {
    const char* name;
    bool atEraseQuestion;        // else at block 20
    std::optional<bool> ending;  // the end that follows the refused query
    bool stopped;
  };
  const Case cases[] = {
      {"query at the erase question", true, std::nullopt, true},
      {"query at block 20, end called off", false, false, false},
      {"query at block 20, session ends", false, true, true},
  };
  const std::string hold = "hold session " + LoadOwnText(msg::kLoggerBeingUpdated, "");
  WriteUpdatePackage();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    logger = LoggerModel();
    view = RecordingView();
    behaviour = std::make_unique<DialogBehaviour>(view, state, DialogBehaviourOptions{&clock, dir.str(), makePorts});
    view.behaviour = behaviour.get();
    behaviour->OnInitDialog();
    std::optional<bool> allowed;
    const auto endSession = [&] {
      allowed = behaviour->OnSessionEndQuery();
      if (c.ending) behaviour->OnSessionEnd(*c.ending);
    };
    if (c.atEraseQuestion) {
      view.answers = {[&] {
        endSession();
        return BoxAnswer::No;  // as the stop's CloseOpenBoxes leaves it
      }};
    } else {
      view.answers = {Answer(BoxAnswer::Yes), Answer(BoxAnswer::Ok)};
      AtBlock(20, endSession);
    }

    behaviour->OnUpdateClicked();

    EXPECT_EQ(allowed, std::optional<bool>(false));
    const std::string log = dir.Read("update.log");
    if (c.stopped) {
      EXPECT_LE(logger.Blocks().size(), c.atEraseQuestion ? 0u : 21u);
      EXPECT_GE(logger.Blocks().size(), c.atEraseQuestion ? 0u : 20u);
      EXPECT_TRUE(log.ends_with("Update stopped by the user.\r\nUpdate unsuccessful.\r\n")) << log;
      EXPECT_EQ(view.ends, 1);
      EXPECT_EQ(view.calls.back(), "end cancel");
    } else {
      EXPECT_EQ(logger.Blocks().size(), 60u);
      EXPECT_TRUE(log.ends_with("Update completed.\r\n")) << log;
      EXPECT_EQ(view.ends, 0);
      // Idle again: the session may end.
      EXPECT_TRUE(behaviour->OnSessionEndQuery());
    }
    const auto held = std::find(view.calls.begin(), view.calls.end(), hold);
    EXPECT_EQ(held != view.calls.end(), !c.atEraseQuestion);
    EXPECT_EQ(std::count(view.calls.begin(), view.calls.end(), "let session end"), c.atEraseQuestion ? 0 : 1);
    EXPECT_TRUE(std::find(held, view.calls.end(), "let session end") != view.calls.end() || c.atEraseQuestion);
  }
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
