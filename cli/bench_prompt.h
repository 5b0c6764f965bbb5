#pragma once
// Questions on the bench. Many updates run at once but the terminal has one
// reader, so questions are asked one at a time by whoever holds the turn;
// an update waiting for its answer holds up no other update.

#include <atomic>
#include <mutex>
#include <optional>
#include <string>

#include "cli/interrupt_watch.h"
#include "cli/multi_progress.h"
#include "cli/terminal_ui.h"
#include "gang/gang_questions.h"

namespace qmd::cli {

class BenchPrompt final : public gang::GangQuestions {
 public:
  // `watch` may be null.
  BenchPrompt(MultiProgress& display, TerminalStreams streams, bool assumeYes,
              InterruptWatch* watch);

  // Asks "COM1, COM3: text" and waits for the answer; --yes answers Yes, no
  // terminal (or a stop already asked for) answers No; Ctrl-C while the
  // question waits leaves it unanswered.
  std::optional<BoxAnswer> Ask(const gang::GangQuestion& question) override;

 private:
  std::mutex turn_;
  MultiProgress& display_;
  TerminalStreams streams_;
  bool assumeYes_;
  InterruptWatch* watch_;
  bool hintShown_ = false;
};

}  // namespace qmd::cli
