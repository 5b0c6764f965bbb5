#pragma once
// Questions on the bench. Many updates run at once but the terminal has one
// reader, so questions are asked one at a time by whoever holds the turn;
// an update waiting for its answer holds up no other update. The erase
// question of a group of loggers started together is asked once, naming
// every port, before any of them is erased.

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "cli/interrupt_watch.h"
#include "cli/multi_progress.h"
#include "cli/terminal_ui.h"
#include "update/ui_services.h"

namespace qmd::cli {

class BenchPrompt {
 public:
  // `watch` may be null.
  BenchPrompt(MultiProgress& display, TerminalStreams streams, bool assumeYes,
              InterruptWatch* watch);

  // Asks and waits for the answer; --yes answers Yes, no terminal answers No,
  // and so does Ctrl-C while the question waits.
  BoxAnswer Ask(const std::string& text);
  // True once a question was cut short by Ctrl-C.
  bool InterruptedAtQuestion() const;

 private:
  std::mutex turn_;
  MultiProgress& display_;
  TerminalStreams streams_;
  bool assumeYes_;
  InterruptWatch* watch_;
  bool hintShown_ = false;
  std::atomic<bool> interrupted_{false};
};

// The loggers started together, until each has reached the erase question or
// ended before it. The last to arrive asks it for all of them.
class EraseQuestion {
 public:
  EraseQuestion(BenchPrompt& prompt, int members) : prompt_(prompt), waitingFor_(members) {}

  // The erase question for the logger on `portNumber`: returns the common answer.
  BoxAnswer Ask(int portNumber);
  // A member that ended without reaching the question.
  void Leave();

 private:
  // With the lock held and every member in: asks, unless already answered.
  void AskIfComplete(std::unique_lock<std::mutex>& lock);

  BenchPrompt& prompt_;
  std::mutex mutex_;
  std::condition_variable answered_;
  int waitingFor_;
  std::vector<int> ports_;
  bool asking_ = false;
  std::optional<BoxAnswer> answer_;
};

}  // namespace qmd::cli
