#pragma once
// The erase question of a group of loggers started together: asked once,
// naming every one of them, before any is erased. The last member to reach
// it (or to end before it) asks it for all.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gang/gang_questions.h"

namespace qmd::gang {

class EraseQuestion {
 public:
  EraseQuestion(GangQuestions& questions, int members)
      : questions_(questions), waitingFor_(members) {}

  // The erase question (box `number`, `text`) for the logger on `portNumber`:
  // waits for the common answer, empty when the user stopped at it.
  std::optional<BoxAnswer> Ask(int portNumber, std::uint16_t number, std::string_view text);
  // A member that ended without reaching the question.
  void Leave();

 private:
  // With the lock held and every member in: asks, unless already asked.
  void AskIfComplete(std::unique_lock<std::mutex>& lock);

  GangQuestions& questions_;
  std::mutex mutex_;
  std::condition_variable answered_;
  int waitingFor_;
  std::vector<int> ports_;
  std::uint16_t number_ = 0;
  std::string text_;
  bool asking_ = false;
  bool done_ = false;
  std::optional<BoxAnswer> answer_;
};

}  // namespace qmd::gang
