/*
 * Asks one question for several ports on the shared terminal. The port labels are joined into one
 * line, and turn_ is held for the whole exchange so that only one question is on screen at a time.
 * The answer comes from --yes, from the absence of a terminal, or from a typed line.
 */
#include "cli/bench_prompt.h"

#include "cli/answer_line.h"
#include "cli/words.h"
#include "link/serial_port.h"

namespace qmd::cli {

BenchPrompt::BenchPrompt(MultiProgress& display, TerminalStreams streams, bool assumeYes,
                         InterruptWatch* watch)
    : display_(display), streams_(streams), assumeYes_(assumeYes), watch_(watch) {}

// For ports {1, 3}, the text is the two port labels joined by the list separator, then ": " and
// the question.
std::optional<BoxAnswer> BenchPrompt::Ask(const gang::GangQuestion& question) {
  std::string text;
  for (const int port : question.portNumbers) {
    if (!text.empty()) text += Say(Word::ListSeparator);
    text += PortLabel(port);
  }
  text += ": " + question.text;

  // The lock covers hintShown_ too, so the no-terminal hint is shown once per prompt even with
  // many updates asking.
  const std::lock_guard turn(turn_);
  display_.BeginQuestion(text);
  if (assumeYes_) {
    display_.EndQuestion("y\n");
    return BoxAnswer::Yes;
  }
  if ((watch_ != nullptr && watch_->StopRequested()) || !streams_.inIsTerminal) {
    display_.EndQuestion("n\n");
    if (!streams_.inIsTerminal && !hintShown_) {
      hintShown_ = true;
      display_.Message(streams_.err, Say(Word::NoTerminalToAnswer));
    }
    return BoxAnswer::No;
  }
  std::string line;
  // An interrupted wait returns nullopt: the question has no answer, and any partly typed text is
  // dropped.
  if (!ReadAnswerLine(streams_.inFd, watch_, line)) {
    display_.EndQuestion("\n");
    return std::nullopt;
  }
  // The terminal has echoed the answer and its newline, unless the input
  // ended (Ctrl-D) with nothing typed.
  display_.EndQuestion(line.empty() ? "\n" : "");
  return IsYes(line) ? BoxAnswer::Yes : BoxAnswer::No;
}

}  // namespace qmd::cli
