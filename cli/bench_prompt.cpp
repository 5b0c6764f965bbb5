#include "cli/bench_prompt.h"

#include <algorithm>

#include "cli/answer_line.h"
#include "cli/port_log_name.h"
#include "cli/words.h"
#include "resources/catalogue.h"

namespace qmd::cli {

BenchPrompt::BenchPrompt(MultiProgress& display, TerminalStreams streams, bool assumeYes,
                         InterruptWatch* watch)
    : display_(display), streams_(streams), assumeYes_(assumeYes), watch_(watch) {}

BoxAnswer BenchPrompt::Ask(const std::string& text) {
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
  if (!ReadAnswerLine(streams_.inFd, watch_, line)) {
    interrupted_ = true;
    display_.EndQuestion("\n");
    return BoxAnswer::No;
  }
  // The terminal has echoed the answer and its newline, unless the input
  // ended (Ctrl-D) with nothing typed.
  display_.EndQuestion(line.empty() ? "\n" : "");
  return IsYes(line) ? BoxAnswer::Yes : BoxAnswer::No;
}

bool BenchPrompt::InterruptedAtQuestion() const { return interrupted_; }

BoxAnswer EraseQuestion::Ask(int portNumber) {
  std::unique_lock lock(mutex_);
  ports_.push_back(portNumber);
  --waitingFor_;
  AskIfComplete(lock);
  answered_.wait(lock, [this] { return answer_.has_value(); });
  return *answer_;
}

void EraseQuestion::Leave() {
  std::unique_lock lock(mutex_);
  --waitingFor_;
  AskIfComplete(lock);
}

void EraseQuestion::AskIfComplete(std::unique_lock<std::mutex>& lock) {
  if (waitingFor_ > 0 || asking_ || ports_.empty()) return;
  asking_ = true;
  std::sort(ports_.begin(), ports_.end());
  std::string names;
  for (const int port : ports_) names += (names.empty() ? "" : ", ") + PortLabel(port);
  // Nobody else touches the members' list once all are in; the question may wait long.
  lock.unlock();
  const BoxAnswer answer = prompt_.Ask(names + ": " + LoadText(msg::kConfirmErase));
  lock.lock();
  answer_ = answer;
  answered_.notify_all();
}

}  // namespace qmd::cli
