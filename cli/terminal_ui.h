#pragma once
// The UI services on a terminal: boxes become lines of text (errors on
// stderr), questions are asked on stdin, the status line prints each new
// text, and while blocks are written their progress goes to stderr: a bar on
// a terminal, plain lines elsewhere.

#include <cstdint>
#include <functional>
#include <cstdio>
#include <memory>
#include <string>

#include "cli/interrupt_watch.h"
#include "cli/progress_bar.h"
#include "gang/block_pace.h"
#include "link/clock.h"
#include "base/keep_awake.h"
#include "update/ui_services.h"
#include "update/update_command.h"

namespace qmd::cli {

struct TerminalStreams {
  int inFd = 0;
  std::FILE* out = stdout;
  std::FILE* err = stderr;
  bool inIsTerminal = false;
  bool outIsTerminal = false;
  bool errIsTerminal = false;
};

// The streams of this process, with whether each is a terminal.
TerminalStreams ProcessStreams();

class TerminalUi final : public UiServices {
 public:
  // `watch` may be null: questions then wait for an answer only.
  TerminalUi(const UpdaterState& state, TerminalStreams streams, bool assumeYes, Clock& clock,
             InterruptWatch* watch);

  BoxAnswer MessageBox(std::uint16_t number, std::string_view text, std::string_view caption,
                       BoxIcon icon, BoxButtons buttons) override;
  BoxAnswer FrameworkMessageBox(std::string_view text, BoxButtons buttons) override;
  void SetWindowCaption(std::string_view) override {}
  void SetControlText(int control, std::string_view text) override;
  void EnableControl(int, bool) override {}
  void SetProgressRange(int, int) override {}
  void SetProgressPos(int) override {}
  void StartTimer(int id, int periodMs) override;
  void StopTimer(int id) override;
  void DispatchPendingEvents() override;
  void Pause(std::uint32_t ms) override { clock_.SleepMs(ms); }
  // Without a login manager the update goes on, after a note on stderr.
  void HoldMachineAwake(bool hold) override;
  void StepReached(UpdateStep step, int blocksDone) override {
    if (step == UpdateStep::BlockWritten && blockHook_) blockHook_(blocksDone);
  }
  // Told of every block written (the history keeps its row current).
  void SetBlockHook(std::function<void(int)> hook) { blockHook_ = std::move(hook); }

  // A line of the program's own on stderr, clear of the bar.
  void Notice(std::string_view text);
  // By default as stderr calls for: a bar on a terminal, plain lines elsewhere.
  void SetProgressStyle(ProgressStyle style) { progress_ = style; }
  // Named, with what is wrong with it, when the control file is reported faulty.
  void SetControlFilePath(std::string path) { controlFilePath_ = std::move(path); }

 private:
  std::function<void(int)> blockHook_;
  BoxAnswer Ask(std::string_view text);
  bool ReadAnswerLine(std::string& line);
  void Print(std::FILE* stream, std::string_view text);
  void ClearTransientLines();
  void ShowProgress();
  void DrawBar(bool withTimeLeft = true);
  void PrintPlainProgress(bool withTimeLeft);
  void FinishBar();

  const UpdaterState& state_;
  TerminalStreams streams_;
  bool assumeYes_;
  ProgressStyle progress_;
  Clock& clock_;
  InterruptWatch* watch_;
  std::string controlFilePath_;

  std::string lastStatus_;
  std::string lastOutLine_;
  bool counterShown_ = false;
  bool timerRunning_ = false;
  bool barShown_ = false;
  std::string lastBar_;
  gang::BlockPace pace_;
  PlainLineMark plainMark_;
  bool stopAnnounced_ = false;
  bool noTerminalHintShown_ = false;
  std::unique_ptr<AwakeLock> awake_;
};

}  // namespace qmd::cli
