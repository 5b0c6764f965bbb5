// What every front end owes the user, checked for each alike: the dialog
// (its behaviour, which the Qt and the Win32 view both run), `qmd318 update`
// and `qmd318 update --all` (whose bench `--watch` runs too). The machine is
// kept awake and from shutting down (the login manager's inhibitor lock)
// while the logger is rewritten and let go at the end;
// another model's answer is said as "QMD-318 Error(-2)" and no question
// follows it; a logger port that another program holds is named with that
// program. The suites of each front end test more of each; this table is
// where they must agree.

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/dialog_behaviour.h"
#include "cli/bench_update.h"
#include "link/serial_port.h"
#include "resources/catalogue.h"
#include "tests/cli/bench_fixture.h"
#include "tests/cli/terminal_update.h"
#include "tests/link/link_test_support.h"
#include "tests/support/child_process.h"
#include "tests/support/memory_port_access.h"
#include "tests/support/stand_in_login_manager.h"

namespace qmd::cli {
namespace {

enum class FrontEnd { Dialog, Update, UpdateAll };

const char* Name(FrontEnd frontEnd) {
  switch (frontEnd) {
    case FrontEnd::Dialog: return "dialog";
    case FrontEnd::Update: return "update";
    case FrontEnd::UpdateAll: return "update --all";
  }
  return "";
}

// What one update through a front end showed the user.
struct Seen {
  std::string said;                // every box text and printed line
  std::vector<std::string> asked;  // the yes/no questions, each answered Yes
  bool completed = false;
};

// Boxes as the user sees them; every question answered Yes.
class AnsweringView final : public DialogView {
 public:
  explicit AnsweringView(Seen& seen) : seen_(seen) {}
  std::function<void()> onDispatch;

  BoxAnswer ShowBox(std::string_view text, std::string_view, BoxIcon, BoxButtons buttons) override {
    seen_.said += std::string(text) + "\n";
    if (buttons == BoxButtons::Ok) return BoxAnswer::Ok;
    seen_.asked.emplace_back(text);
    return BoxAnswer::Yes;
  }
  void ShowBoxWithoutWaiting(std::string_view text, std::string_view, BoxIcon, BoxButtons buttons,
                             std::function<void(BoxAnswer)> answered) override {
    seen_.said += std::string(text) + "\n";
    answered(buttons == BoxButtons::Ok ? BoxAnswer::Ok : BoxAnswer::No);
  }
  void CloseOpenBoxes() override {}
  std::string ApplicationName() const override { return "qmd318-updater"; }
  void SetWindowCaption(std::string_view) override {}
  void SetControlText(int, std::string_view) override {}
  void EnableControl(int, bool) override {}
  void SetProgressRange(int, int) override {}
  void SetProgressPos(int) override {}
  void StartTimer(int, int) override {}
  void StopTimer(int) override {}
  void DispatchPendingEvents() override {
    if (onDispatch) onDispatch();
  }
  void EndDialog(DialogEnd) override {}

 private:
  Seen& seen_;
};

// The questions a terminal front end put: each is printed ending in "[y/N] ".
std::vector<std::string> QuestionsIn(const std::string& out) {
  std::vector<std::string> questions;
  for (std::size_t at = out.find(" [y/N] "); at != std::string::npos;
       at = out.find(" [y/N] ", at + 1)) {
    const std::size_t start = out.rfind('\n', at);
    questions.push_back(out.substr(start == std::string::npos ? 0 : start + 1,
                                   at - (start == std::string::npos ? 0 : start + 1)));
  }
  return questions;
}

// One whole update on an in-memory logger through `frontEnd`, with --yes for
// the terminal ones; `atBlock30` runs once, as block 31 is about to be sent.
Seen RunUpdate(FrontEnd frontEnd, LoggerOptions logger, const std::function<void()>& atBlock30) {
  Seen seen;
  bool sampled = false;
  const auto sample = [&](int blocksDone) {
    if (sampled || blocksDone < 30) return;
    sampled = true;
    atBlock30();
  };
  switch (frontEnd) {
    case FrontEnd::Dialog: {
      test::ScratchDir dir{"qmd-front-end"};
      test::WriteProgramDir(dir.path(), test::FirmwareBytes());
      ManualClock clock;
      LoggerModel model(logger);
      UpdaterState state;
      AnsweringView view(seen);
      DialogBehaviourOptions options;
      options.clock = &clock;
      options.programDir = dir.str();
      options.makePortAccess = [&](LinkServices services) {
        return std::make_unique<test::MemoryPortAccess>(model, clock, std::move(services));
      };
      DialogBehaviour behaviour(view, state, std::move(options));
      view.onDispatch = [&] { sample(state.blocksDone); };
      behaviour.OnInitDialog();
      behaviour.OnUpdateClicked();
      seen.completed = test::ReadFile(dir.path() / "update.log").ends_with("Update completed.\r\n");
      break;
    }
    case FrontEnd::Update: {
      TerminalUpdate run(logger);
      run.Run([] { return false; }, nullptr, [&] { sample(run.state().blocksDone); });
      seen.said = run.Out() + run.Err();
      seen.asked = QuestionsIn(run.Out());
      seen.completed = run.Completed();
      break;
    }
    case FrontEnd::UpdateAll: {
      test::ScratchDir dir{"qmd-front-end"};
      test::WriteProgramDir(dir.path(), test::FirmwareBytes());
      gang::MemoryGangPorts ports({{1, logger}});
      // Each write is made with the blocks written before it.
      ports.onWrite = [&](int, std::size_t blocks) { sample(static_cast<int>(blocks)); };
      BenchOptions options;
      options.programDir = dir.str();
      options.assumeYes = true;
      options.pollMs = 1;
      options.refreshMs = 5;
      CapturedStreams streams;
      InterruptWatch interrupts;
      seen.completed = RunBench(options, ports, streams.streams(), interrupts) == kBenchCompleted;
      seen.said = streams.out() + streams.err();
      seen.asked = QuestionsIn(streams.out());
      break;
    }
  }
  return seen;
}

const FrontEnd kFrontEnds[] = {FrontEnd::Dialog, FrontEnd::Update, FrontEnd::UpdateAll};

class FrontEndTable : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!bus_.Started()) GTEST_SKIP() << "no dbus-daemon";
  }
  test::PrivateBus bus_{QMD_DBUS_DAEMON};
};

// The lock is the real one (logind's Inhibit, on a private bus to a stand-in).
TEST_F(FrontEndTable, MachineKeptAwakeWhileWritingAndLetGoAtTheEnd) {
  const test::ScopedEnv systemBus("DBUS_SYSTEM_BUS_ADDRESS", bus_.address());
  for (const FrontEnd frontEnd : kFrontEnds) {
    SCOPED_TRACE(Name(frontEnd));
    test::StandInLoginManager manager(bus_.address());
    ASSERT_TRUE(manager.ready());
    bool heldAt30 = false;
    const Seen seen = RunUpdate(frontEnd, {}, [&] {
      heldAt30 = manager.Taken() == 1 && !manager.Released();
    });
    EXPECT_TRUE(seen.completed) << seen.said;
    EXPECT_TRUE(heldAt30);
    EXPECT_EQ(manager.Taken(), 1u);
    // A reboot half way through erases the logger as surely as a suspend.
    EXPECT_EQ(manager.lastArguments().at(0), "shutdown:sleep:idle:handle-lid-switch");
    EXPECT_TRUE(test::ReleasedSoon(manager));
  }
}

// Yes and No change nothing after another model's answer. The terminal front
// ends say it and ask nothing; the dialog shows its identity box (whose Yes
// and No buttons are the box's own) and, answered Yes, still asks nothing
// more: nothing is erased.
TEST_F(FrontEndTable, IdentityErrorIsSaidAndNothingIsAsked) {
  LoggerOptions otherModel;
  otherModel.modelCode = {0x12, 0x34};
  struct Row {
    FrontEnd frontEnd;
    std::vector<std::string> asked;
  };
  const Row rows[] = {
      {FrontEnd::Dialog, {"QMD-318 Error(-2)"}},
      {FrontEnd::Update, {}},
      {FrontEnd::UpdateAll, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(Name(row.frontEnd));
    const Seen seen = RunUpdate(row.frontEnd, otherModel, [] {});
    EXPECT_FALSE(seen.completed);
    EXPECT_NE(seen.said.find("QMD-318 Error(-2)\n"), std::string::npos) << seen.said;
    EXPECT_EQ(seen.asked, row.asked) << seen.said;
    EXPECT_EQ(seen.said.find(LoadText(msg::kConfirmErase)), std::string::npos) << seen.said;
  }
}

// The logger's port exists but this test holds it, as minicom would: each
// front end's words name this program and its pid. The terminal ones run as
// programs; the dialog's behaviour runs here, on the same discovery.
class BusyPortTable : public test::SysfsTest {};

TEST_F(BusyPortTable, BusyPortsWordsNameTheHolder) {
  RecordLogger("ttyACM6", "1-2");
  test::Pty logger;
  logger.LinkAs(DevDir() / "ttyACM6");
  SerialPort held;
  ASSERT_EQ(Comm_OpenDevice(LinkServices{}, 7, 1024, 1024, 19200, held), kCommOk);
  std::string name = test::ReadFile("/proc/self/comm");
  name.pop_back();
  const std::string holder = name + ", pid " + std::to_string(::getpid());
  const std::string port = "COM7 (" + (DevDir() / "ttyACM6").string() + ")";
  const test::ScratchDir package{"qmd-front-end"};
  test::WriteProgramDir(package.path(), test::FirmwareBytes());

  for (const FrontEnd frontEnd : kFrontEnds) {
    SCOPED_TRACE(Name(frontEnd));
    std::string said;
    if (frontEnd == FrontEnd::Dialog) {
      Seen seen;
      AnsweringView view(seen);
      UpdaterState state;
      DialogBehaviourOptions options;
      options.programDir = package.str();
      DialogBehaviour behaviour(view, state, std::move(options));
      behaviour.OnInitDialog();
      behaviour.OnUpdateClicked();
      said = seen.said;
      EXPECT_TRUE(said.starts_with(LoadText(msg::kNotConnected) + "\n")) << said;
    } else {
      std::vector<std::string> argv = {QMD318_BINARY, "update", "--dir", package.str()};
      if (frontEnd == FrontEnd::UpdateAll) argv.push_back("--all");
      const test::ChildResult run = test::RunChild(argv);
      EXPECT_EQ(run.status, 1);
      said = run.out + run.err;
    }
    EXPECT_NE(said.find(port), std::string::npos) << said;
    EXPECT_NE(said.find(holder), std::string::npos) << said;
  }
}

}  // namespace
}  // namespace qmd::cli
