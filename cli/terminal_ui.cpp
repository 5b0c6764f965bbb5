/*
 * Carries out the updater's UI calls on a terminal: messages print as lines, and questions read a
 * line of input. Two transient lines share the screen, a running counter on stdout and a progress
 * bar on stderr, and ClearTransientLines erases either before any ordinary line. While the
 * progress timer runs, DispatchPendingEvents feeds block counts to the pace estimate and redraws
 * or prints progress, and StopTimer leaves the final state shown. lastOutLine_ holds the last
 * stdout line, so a success box repeating it is skipped.
 */
#include "cli/terminal_ui.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>

#include "cli/answer_line.h"
#include "cli/console.h"
#include "cli/progress_bar.h"
#include "cli/words.h"
#include "resources/catalogue.h"
#include "base/file_open.h"
#include "base/input_file.h"
#include "base/printable_text.h"
#include "update/message_boxes.h"

namespace qmd::cli {
namespace {

constexpr const char* kEraseLine = "\r\033[K";

// A status text of digits only is taken as a running counter; the empty text is not one.
bool IsLineCounter(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(),
                                      [](char c) { return c >= '0' && c <= '9'; });
}

std::string_view FirstLine(std::string_view text) { return text.substr(0, text.find('\n')); }

// Why the control file at `path` is of no use, in words a user can act on.
std::string ControlFileProblem(const std::string& path) {
  // If the file opens, the fault is in its content, so the reply says what it needs. Otherwise a
  // folder that does not show as existing is named first, then a missing file, and any other case
  // gives the reason from OpenInputFile.
  std::string why;
  if (!OpenInputFile(path, &why)) {
    // The common causes in the run's words; any other in the system's.
    std::error_code error;
    const std::filesystem::path file = PathFromUtf8(path);
    if (!std::filesystem::exists(file.parent_path(), error)) {
      const std::u8string folder = file.parent_path().u8string();
      return Say(Word::FolderAbsent, {std::string(folder.begin(), folder.end())});
    }
    // The file counts as absent only when the check itself succeeded; if the check fails, the
    // system's reason is shown instead.
    if (!std::filesystem::exists(file, error) && !error) return Say(Word::ControlFileAbsent, {path});
    return "qmd318: " + PrintableText(path) + ": " + why;
  }
  return Say(Word::ControlFileNeeds, {path});
}

}  // namespace

// The progress style follows whether stderr is a terminal, since the bar is drawn there;
// SetProgressStyle can change it later.
TerminalUi::TerminalUi(const UpdaterState& state, TerminalStreams streams, bool assumeYes,
                       Clock& clock, InterruptWatch* watch)
    : state_(state),
      streams_(streams),
      assumeYes_(assumeYes),
      progress_(ChooseProgressStyle(streams.errIsTerminal, false)),
      clock_(clock),
      watch_(watch) {}

BoxAnswer TerminalUi::MessageBox(std::uint16_t number, std::string_view text, std::string_view,
                                 BoxIcon icon, BoxButtons buttons) {
  // The identity error's Yes and No change nothing: said, not asked.
  if (number == kIdentityErrorBox) {
    Print(streams_.err, text);
    return BoxAnswer::No;
  }
  if (buttons == BoxButtons::YesNo) return Ask(text);
  // The success box repeats the status line just printed; once is enough here.
  if (icon == BoxIcon::Information && text == lastOutLine_) return BoxAnswer::Ok;
  Print(icon == BoxIcon::Warning ? streams_.err : streams_.out, text);
  // After the faulty control file box comes the reason, but only once a path has been set.
  if (!controlFilePath_.empty() && number == msg::kControlFileFaulty) {
    Print(streams_.err, ControlFileProblem(controlFilePath_));
  }
  return BoxAnswer::Ok;
}

BoxAnswer TerminalUi::FrameworkMessageBox(std::string_view text, BoxButtons buttons) {
  if (buttons == BoxButtons::YesNo) return Ask(text);
  Print(streams_.err, text);
  return BoxAnswer::Ok;
}

void TerminalUi::SetControlText(int control, std::string_view text) {
  if (control != kStatusLine) return;
  if (text.empty()) {
    lastStatus_.clear();
    return;
  }
  if (IsLineCounter(text)) {
    // A running count is only worth seeing live.
    if (!streams_.outIsTerminal || progress_ == ProgressStyle::Off) return;
    // The bar on stderr is erased before the counter is drawn on stdout, since both use the same
    // screen line.
    if (barShown_) ClearTransientLines();
    std::fprintf(streams_.out, "%s%.*s", kEraseLine, static_cast<int>(text.size()), text.data());
    std::fflush(streams_.out);
    counterShown_ = true;
    lastOutLine_.clear();
    return;
  }
  // A status repeating the last one is skipped; an empty text resets this, so the same text then
  // prints again.
  if (text == lastStatus_) return;
  lastStatus_ = text;
  Print(streams_.out, text);
}

void TerminalUi::StartTimer(int id, int) {
  if (id == kProgressTimerId) timerRunning_ = true;
}

void TerminalUi::StopTimer(int id) {
  // Only the progress timer ends the bar, and only once per start.
  if (id != kProgressTimerId || !timerRunning_) return;
  FinishBar();
  timerRunning_ = false;
}

void TerminalUi::DispatchPendingEvents() {
  if (watch_ != nullptr) {
    // A warning handed over by the watch shows the first line of the quit confirmation and a note
    // that the update goes on; a stop is announced once.
    if (watch_->TakeWarning()) {
      Notice(FirstLine(LoadText(msg::kConfirmQuit)));
      Notice(Say(Word::UpdateGoesOn));
    }
    if (watch_->StopRequested() && !stopAnnounced_) {
      stopAnnounced_ = true;
      Notice(Say(Word::StoppingUpdate));
    }
  }
  // With no block total yet, neither the pace nor the progress display is updated.
  if (timerRunning_ && state_.blocksTotal != 0) {
    const std::uint64_t now = clock_.NowMs();
    pace_.Observe(state_.blocksDone, now);
    ShowProgress();
  }
}

void TerminalUi::Notice(std::string_view text) { Print(streams_.err, text); }

void TerminalUi::HoldMachineAwake(bool hold) {
  if (!hold) {
    awake_.reset();
    return;
  }
  // A lock already held is kept; a refused lock only leaves a notice, and the next call with true
  // asks again.
  if (awake_) return;
  std::string whyNot;
  awake_ = HoldAwake("qmd318", Say(Word::AwakeReason), whyNot);
  if (!awake_) Notice(Say(Word::AwakeFailed, {whyNot}));
}

BoxAnswer TerminalUi::Ask(std::string_view text) {
  ClearTransientLines();
  lastOutLine_.clear();
  const std::string_view choices = Say(Word::AnswerChoices);
  const std::string shown = PrintableLines(text);
  std::fprintf(streams_.out, "%.*s %.*s ", static_cast<int>(shown.size()), shown.data(),
               static_cast<int>(choices.size()), choices.data());
  std::fflush(streams_.out);
  BoxAnswer answer = BoxAnswer::No;
  // The order decides: --yes answers before a pending stop, and a stop answers before any input is
  // read; each automatic answer is echoed so the transcript shows it.
  if (assumeYes_) {
    std::fputs("y\n", streams_.out);
    answer = BoxAnswer::Yes;
  } else if (watch_ != nullptr && watch_->StopRequested()) {
    std::fputs("n\n", streams_.out);
    answer = BoxAnswer::Stopped;
  } else if (!streams_.inIsTerminal) {
    std::fputs("n\n", streams_.out);
    if (!noTerminalHintShown_) {
      noTerminalHintShown_ = true;
      std::fprintf(streams_.err, "%s\n", std::string(Say(Word::NoTerminalToAnswer)).c_str());
    }
  } else {
    std::string line;
    if (ReadAnswerLine(line)) {
      if (IsYes(line)) answer = BoxAnswer::Yes;
    } else {
      std::fputs("\n", streams_.out);
      // Ctrl-C at a question is a stop, never a No: the end of the run.
      if (watch_ != nullptr) watch_->RequestStop();
      answer = BoxAnswer::Stopped;
    }
  }
  std::fflush(streams_.out);
  std::fflush(streams_.err);
  return answer;
}

bool TerminalUi::ReadAnswerLine(std::string& line) {
  return cli::ReadAnswerLine(streams_.inFd, watch_, line);
}

void TerminalUi::Print(std::FILE* stream, std::string_view text) {
  ClearTransientLines();
  // Only a line on stdout is kept for the success-box check; a line on stderr clears it.
  lastOutLine_ = stream == streams_.out ? std::string(text) : std::string();
  // Boxes and notices carry names and texts from the package and the system.
  const std::string shown = PrintableLines(text);
  std::fprintf(stream, "%s\n", shown.c_str());
  std::fflush(stream);
}

void TerminalUi::ClearTransientLines() {
  if (barShown_) {
    std::fputs(kEraseLine, streams_.err);
    std::fflush(streams_.err);
    barShown_ = false;
    lastBar_.clear();
  }
  if (counterShown_) {
    std::fputs(kEraseLine, streams_.out);
    std::fflush(streams_.out);
    counterShown_ = false;
  }
}

void TerminalUi::ShowProgress() {
  if (progress_ == ProgressStyle::Redrawn) DrawBar();
  // Plain lines always pass phase 0, so a new one comes every kPlainBlockStep blocks.
  if (progress_ == ProgressStyle::PlainLines && plainMark_.Advance(0, state_.blocksDone)) {
    PrintPlainProgress(true);
  }
}

void TerminalUi::DrawBar(bool withTimeLeft) {
  std::optional<std::uint64_t> msLeft;
  if (withTimeLeft) {
    msLeft = pace_.MsLeft(state_.blocksDone, state_.blocksTotal, clock_.NowMs());
  }
  const std::string bar = FormatProgressBar(state_.blocksDone, state_.blocksTotal, msLeft);
  // An unchanged bar is not redrawn, which keeps the terminal quiet between blocks.
  if (barShown_ && bar == lastBar_) return;
  if (counterShown_) ClearTransientLines();
  std::fprintf(streams_.err, "%s%s", kEraseLine, bar.c_str());
  std::fflush(streams_.err);
  lastBar_ = bar;
  barShown_ = true;
}

// The bar as a line of its own; once the blocks have ended there is no time
// left to tell.
void TerminalUi::PrintPlainProgress(bool withTimeLeft) {
  std::optional<std::uint64_t> msLeft;
  if (withTimeLeft && state_.blocksDone < state_.blocksTotal) {
    msLeft = pace_.MsLeft(state_.blocksDone, state_.blocksTotal, clock_.NowMs());
  }
  ClearTransientLines();
  const std::string line = FormatProgressBar(state_.blocksDone, state_.blocksTotal, msLeft);
  std::fprintf(streams_.err, "%s\n", line.c_str());
  std::fflush(streams_.err);
}

void TerminalUi::FinishBar() {
  // When the pace has not started, no final line or bar is drawn.
  if (!pace_.started()) return;
  // Where the blocks stopped, unless the last line already says so.
  if (progress_ == ProgressStyle::PlainLines && plainMark_.blocksDone != state_.blocksDone) {
    plainMark_.blocksDone = state_.blocksDone;
    PrintPlainProgress(false);
  }
  if (progress_ != ProgressStyle::Redrawn) return;
  DrawBar(false);
  // Leave the last state of the bar on screen.
  std::fputs("\n", streams_.err);
  std::fflush(streams_.err);
  // Marking the bar as gone keeps ClearTransientLines from erasing the finished line.
  barShown_ = false;
  lastBar_.clear();
}

}  // namespace qmd::cli
