// The terminal front end's own behaviour: questions and their answers, where
// texts go, the progress bar, and the Ctrl-C policy.

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cli/bench_prompt.h"
#include "cli/interrupt_watch.h"
#include "cli/multi_progress.h"
#include "cli/progress_bar.h"
#include "cli/terminal_ui.h"
#include "resources/catalogue.h"
#include "update/message_boxes.h"
#include "tests/support/english_texts.h"
#include "tests/support/scoped_env.h"
#include "tests/cli/captured_streams.h"
#include "tests/support/scratch_dir.h"

namespace qmd::cli {
namespace {

struct BarCase {
  int done;
  int total;
  std::optional<std::uint64_t> msLeft;
  std::string expected;
};

// In the built-in resources' Japanese, and in English with the English library.
TEST(ProgressBar, FormatsBlocksAndTimeLeft) {
  const std::vector<BarCase> japanese = {
      {0, 60, 72000, "[------------------------------]   0/60 ブロック、残り 1:12"},
      {23, 60, std::nullopt, "[###########-------------------]  23/60 ブロック"},
  };
  for (const BarCase& c : japanese) {
    EXPECT_EQ(FormatProgressBar(c.done, c.total, c.msLeft), c.expected) << c.done;
  }
  const test::EnglishTexts english;
  const std::vector<BarCase> cases = {
      {0, 60, 72000, "[------------------------------]   0/60 blocks, 1:12 left"},
      {30, 60, 36000, "[###############---------------]  30/60 blocks, 0:36 left"},
      {59, 60, 1, "[#############################-]  59/60 blocks, 0:01 left"},
      {60, 60, 0, "[##############################]  60/60 blocks, 0:00 left"},
      {23, 60, std::nullopt, "[###########-------------------]  23/60 blocks"},
  };
  for (const BarCase& c : cases) {
    EXPECT_EQ(FormatProgressBar(c.done, c.total, c.msLeft), c.expected) << c.done;
  }
}

struct QuestionCase {
  std::string name;
  bool assumeYes;
  bool inIsTerminal;
  std::string input;
  BoxAnswer expected;
};

class QuestionTest : public ::testing::TestWithParam<QuestionCase> {};

TEST_P(QuestionTest, AnswersAsTheUserOrTheOptionSays) {
  const QuestionCase& c = GetParam();
  CapturedStreams terminal(c.input);
  terminal.streams().inIsTerminal = c.inIsTerminal;
  UpdaterState state;
  ManualClock clock;
  TerminalUi ui(state, terminal.streams(), c.assumeYes, clock, nullptr);

  EXPECT_EQ(ui.MessageBox(msg::kConfirmErase, "続行しますか？", "caption", BoxIcon::Information, BoxButtons::YesNo),
            c.expected);
  EXPECT_EQ(terminal.out().rfind("続行しますか？ [y/N] ", 0), 0u) << terminal.out();
}

INSTANTIATE_TEST_SUITE_P(
    Cli, QuestionTest,
    ::testing::Values(QuestionCase{"YesOption", true, false, "", BoxAnswer::Yes},
                      QuestionCase{"YesOptionOverridesInput", true, true, "n\n", BoxAnswer::Yes},
                      QuestionCase{"NoTerminalIsNo", false, false, "y\n", BoxAnswer::No},
                      QuestionCase{"TypedY", false, true, "y\n", BoxAnswer::Yes},
                      QuestionCase{"TypedYes", false, true, " yes \n", BoxAnswer::Yes},
                      QuestionCase{"TypedN", false, true, "n\n", BoxAnswer::No},
                      QuestionCase{"EnterAlone", false, true, "\n", BoxAnswer::No},
                      QuestionCase{"EndOfInput", false, true, "", BoxAnswer::No},
                      QuestionCase{"SomethingElse", false, true, "ok\n", BoxAnswer::No}),
    [](const auto& info) { return info.param.name; });

TEST(TerminalOutput, ErrorsOnStderrInformationAndStatusOnStdout) {
  CapturedStreams terminal;
  UpdaterState state;
  ManualClock clock;
  TerminalUi ui(state, terminal.streams(), false, clock, nullptr);

  EXPECT_EQ(ui.MessageBox(msg::kEraseFailed, "メモリ消去失敗", "t", BoxIcon::Warning, BoxButtons::Ok), BoxAnswer::Ok);
  EXPECT_EQ(ui.MessageBox(msg::kUpdateSucceeded, "アップデート成功", "t", BoxIcon::Information, BoxButtons::Ok),
            BoxAnswer::Ok);
  ui.SetControlText(kStatusLine, "");
  ui.SetControlText(kStatusLine, "0");  // the converter's counter: not on a pipe
  ui.SetControlText(kStatusLine, "500");
  ui.SetControlText(kStatusLine, "しばらくお待ちください。");
  ui.SetControlText(kStatusLine, "しばらくお待ちください。");
  ui.SetControlText(kVersionLabel, "Ver 2.00");
  ui.SetControlText(kStatusLine, "アップデート失敗");
  // The success box right after the same status text is not printed twice.
  ui.SetControlText(kStatusLine, "アップデート成功");
  ui.MessageBox(msg::kUpdateSucceeded, "アップデート成功", "t", BoxIcon::Information, BoxButtons::Ok);

  EXPECT_EQ(terminal.err(), "メモリ消去失敗\n");
  EXPECT_EQ(terminal.out(),
            "アップデート成功\nしばらくお待ちください。\nアップデート失敗\nアップデート成功\n");
}

// A container has no login manager to hold the machine awake: the update goes
// on, and standard error says so (standard output stays for the update's texts).
TEST(TerminalOutput, NoLoginManagerIsNotedOnStderr) {
  const test::ScratchDir dir("qmd-nobus");
  const test::ScopedEnv bus("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + (dir.path() / "none").string());
  CapturedStreams terminal;
  UpdaterState state;
  ManualClock clock;
  TerminalUi ui(state, terminal.streams(), false, clock, nullptr);
  ui.HoldMachineAwake(true);
  ui.HoldMachineAwake(false);
  EXPECT_TRUE(terminal.err().starts_with("qmd318: アップデート中のスリープを止められません（"))
      << terminal.err();
  EXPECT_EQ(terminal.out(), "");
}

// Its Yes and No change nothing: the identity error is said, not asked, even
// with --yes or an answer waiting.
TEST(TerminalOutput, IdentityErrorIsPrintedNotAsked) {
  for (const bool assumeYes : {false, true}) {
    CapturedStreams terminal("y\n", true, true);
    UpdaterState state;
    ManualClock clock;
    TerminalUi ui(state, terminal.streams(), assumeYes, clock, nullptr);
    EXPECT_EQ(ui.MessageBox(kIdentityErrorBox, "QMD-318 Error(-2)", "t", BoxIcon::Information, BoxButtons::YesNo),
              BoxAnswer::No);
    EXPECT_EQ(terminal.err(), "QMD-318 Error(-2)\n");
    EXPECT_EQ(terminal.out(), "");
  }
}

// Message 1001 alone does not say which file, nor what is wrong with it.
TEST(TerminalOutput, FaultyControlFileIsNamed) {
  const test::ScratchDir folder;
  const std::string path = folder.File("Update318Mng.txt");
  for (const bool exists : {false, true}) {
    if (exists) folder.Write("Update318Mng.txt", "#TT no firmware named\n");
    CapturedStreams terminal;
    UpdaterState state;
    ManualClock clock;
    TerminalUi ui(state, terminal.streams(), false, clock, nullptr);
    ui.SetControlFilePath(path);
    ui.MessageBox(msg::kControlFileFaulty, LoadText(msg::kControlFileFaulty), "", BoxIcon::Warning,
                  BoxButtons::Ok);
    EXPECT_EQ(terminal.err(), LoadText(msg::kControlFileFaulty) + "\nqmd318: " + path +
                                  (exists ? " には \"#FK BIN\" か \"#FK MOT\" の行と、ファームウェアを"
                                            "指定する \"#FN\" の行が必要です\n"
                                          : " がありません\n"));
  }
}

// A library that lacks the texts gives empty boxes: they are still told
// apart by their numbers, not by comparing what they say.
TEST(TerminalOutput, BoxesAreToldByNumberNotText) {
  const test::ScratchDir folder;
  CapturedStreams terminal("y\n", true, true);
  UpdaterState state;
  ManualClock clock;
  TerminalUi ui(state, terminal.streams(), true, clock, nullptr);
  ui.SetControlFilePath(folder.File("Update318Mng.txt"));
  ui.MessageBox(msg::kEraseFailed, "", "", BoxIcon::Warning, BoxButtons::Ok);
  EXPECT_EQ(terminal.err(), "\n");
  ui.MessageBox(msg::kControlFileFaulty, "", "", BoxIcon::Warning, BoxButtons::Ok);
  EXPECT_EQ(terminal.err(),
            "\n\nqmd318: " + folder.File("Update318Mng.txt") + " がありません\n");
  EXPECT_EQ(ui.MessageBox(kIdentityErrorBox, "", "", BoxIcon::Information, BoxButtons::YesNo),
            BoxAnswer::No);
  EXPECT_EQ(terminal.out(), "");
}

TEST(TerminalOutput, LineCounterAndBarOnlyOnATerminal) {
  for (const bool isTerminal : {false, true}) {
    CapturedStreams terminal("", isTerminal, isTerminal);
    UpdaterState state;
    ManualClock clock;
    TerminalUi ui(state, terminal.streams(), true, clock, nullptr);

    ui.SetControlText(kStatusLine, "1500");
    ui.SetControlText(kStatusLine, "しばらくお待ちください。");
    ui.StartTimer(kProgressTimerId, kProgressTimerPeriodMs);
    ui.DispatchPendingEvents();  // before blocksTotal is set: nothing to draw
    state.blocksTotal = 60;
    ui.DispatchPendingEvents();
    for (int block = 0; block < 60; ++block) {
      clock.SleepMs(1200);
      ++state.blocksDone;
      ui.DispatchPendingEvents();
    }
    ui.StopTimer(kProgressTimerId);
    ui.MessageBox(msg::kUpdateSucceeded, "アップデート成功", "t", BoxIcon::Information, BoxButtons::Ok);

    if (!isTerminal) {
      EXPECT_EQ(terminal.out(), "しばらくお待ちください。\nアップデート成功\n");
      // Plain progress lines instead (ProgressOutput), nothing drawn over.
      EXPECT_EQ(terminal.err().find('\r'), std::string::npos) << terminal.err();
      continue;
    }
    EXPECT_EQ(terminal.out(), "\r\033[K1500\r\033[Kしばらくお待ちください。\nアップデート成功\n");
    const std::string err = terminal.err();
    EXPECT_NE(err.find("[------------------------------]   0/60 ブロック、残り 1:12"),
              std::string::npos);
    EXPECT_NE(err.find("  30/60 ブロック、残り 0:36"), std::string::npos);
    // The finished bar stays on screen, ended by a line feed.
    const std::string last = "[##############################]  60/60 ブロック\n";
    ASSERT_GE(err.size(), last.size());
    EXPECT_EQ(err.substr(err.size() - last.size()), last);
  }
}

struct SignalCase {
  std::string name;
  std::vector<int> signals;
  bool warning;
  bool stop;
};

class InterruptWatchTest : public ::testing::TestWithParam<SignalCase> {};

TEST_P(InterruptWatchTest, FirstCtrlCWarnsSecondOrTermOrHangupStops) {
  const SignalCase& c = GetParam();
  InterruptWatch watch;
  watch.Arm();
  for (int s : c.signals) std::raise(s);
  EXPECT_EQ(watch.TakeWarning(), c.warning);
  EXPECT_FALSE(watch.TakeWarning());  // once only
  EXPECT_EQ(watch.StopRequested(), c.stop);
}

INSTANTIATE_TEST_SUITE_P(
    Cli, InterruptWatchTest,
    ::testing::Values(SignalCase{"None", {}, false, false},
                      SignalCase{"OneCtrlC", {SIGINT}, true, false},
                      SignalCase{"TwoCtrlC", {SIGINT, SIGINT}, false, true},
                      SignalCase{"Term", {SIGTERM}, false, true},
                      SignalCase{"Hangup", {SIGHUP}, false, true},
                      SignalCase{"CtrlCThenTerm", {SIGINT, SIGTERM}, false, true}),
    [](const auto& info) { return info.param.name; });

TEST(InterruptWatch, PutsThePreviousHandlersBack) {
  struct sigaction before {};
  sigaction(SIGINT, nullptr, &before);
  {
    InterruptWatch watch;
    watch.Arm();
    struct sigaction armed {};
    sigaction(SIGINT, nullptr, &armed);
    EXPECT_NE(armed.sa_handler, before.sa_handler);
  }
  struct sigaction after {};
  sigaction(SIGINT, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
}

// Sends a Ctrl-C once `prompt` is on screen (at the start of `out`), so that
// it lands while the answer is awaited. Should the question miss it, a second
// one ends the wait anyway and `missed` is set, so that the test fails instead
// of hanging.
std::thread CtrlCOnceAsked(int out, std::string prompt, const std::atomic<bool>& answered,
                           bool& missed) {
  return std::thread([out, prompt = std::move(prompt), &answered, &missed] {
    std::string shown(prompt.size(), '\0');
    for (int i = 0; i < 1000; ++i) {
      if (pread(out, shown.data(), shown.size(), 0) == static_cast<ssize_t>(shown.size()) &&
          shown == prompt) {
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    kill(getpid(), SIGINT);
    for (int i = 0; i < 200 && !answered; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!answered) {
      missed = true;
      kill(getpid(), SIGINT);
    }
  });
}

// A terminal on which nobody types, for as long as the test lasts.
class SilentTerminal {
 public:
  SilentTerminal() : terminal_("", true, true) {
    EXPECT_EQ(pipe(silent_), 0);
    typed_ = terminal_.streams().inFd;
    terminal_.streams().inFd = silent_[0];
  }
  ~SilentTerminal() {
    close(silent_[0]);
    close(silent_[1]);
    terminal_.streams().inFd = typed_;
  }
  TerminalStreams& streams() { return terminal_.streams(); }
  int outFd() { return fileno(terminal_.streams().out); }

 private:
  CapturedStreams terminal_;
  int silent_[2] = {-1, -1};
  int typed_ = -1;
};

TEST(InterruptWatch, CtrlCAtAQuestionIsAStop) {
  SilentTerminal terminal;
  UpdaterState state;
  ManualClock clock;
  InterruptWatch watch;
  watch.Arm();
  TerminalUi ui(state, terminal.streams(), false, clock, &watch);

  std::atomic<bool> answered = false;
  bool missed = false;
  std::thread ctrlC = CtrlCOnceAsked(terminal.outFd(), "続行しますか？ [y/N] ", answered, missed);
  const BoxAnswer answer = ui.MessageBox(msg::kConfirmErase, "続行しますか？", "t", BoxIcon::Information,
                                         BoxButtons::YesNo);
  answered = true;
  ctrlC.join();
  EXPECT_FALSE(missed) << "the question went on waiting after a Ctrl-C";
  // A stop, never a No: the record says the user stopped at the question.
  EXPECT_EQ(answer, BoxAnswer::Stopped);
  EXPECT_TRUE(watch.StopRequested());
  EXPECT_FALSE(watch.TakeWarning());
  // A stopped run asks nothing more: the identity error is only said.
  EXPECT_EQ(ui.MessageBox(kIdentityErrorBox, "QMD-318 Error(-1)", "t", BoxIcon::Information, BoxButtons::YesNo),
            BoxAnswer::No);
}

// On the bench a Ctrl-C at a question leaves it without an answer, which
// ends the run as stopped; the updates already writing are not stopped by it.
TEST(InterruptWatch, CtrlCAtABenchQuestionLeavesItUnanswered) {
  SilentTerminal terminal;
  MultiProgress display(terminal.streams(), ProgressStyle::Off);
  InterruptWatch watch;
  watch.Arm();
  BenchPrompt prompt(display, terminal.streams(), false, &watch);

  std::atomic<bool> answered = false;
  bool missed = false;
  std::thread ctrlC =
      CtrlCOnceAsked(terminal.outFd(), "COM1、COM3: 続行しますか？ [y/N] ", answered, missed);
  const std::optional<BoxAnswer> answer = prompt.Ask({{1, 3}, msg::kConfirmErase, "続行しますか？"});
  answered = true;
  ctrlC.join();
  EXPECT_FALSE(missed) << "the question went on waiting after a Ctrl-C";
  EXPECT_EQ(answer, std::nullopt);
  EXPECT_FALSE(watch.StopRequested());
}

}  // namespace
}  // namespace qmd::cli
