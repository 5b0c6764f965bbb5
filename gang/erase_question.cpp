/*
 * Gathers a group's erase question: each Ask adds its port and waits, Leave counts out a member
 * that never asks, and the call that brings the count to zero asks once, outside the lock, then
 * wakes every waiter with the shared answer.
 */
#include "gang/erase_question.h"

#include <algorithm>

namespace qmd::gang {

std::optional<BoxAnswer> EraseQuestion::Ask(int portNumber, std::uint16_t number,
                                            std::string_view text) {
  std::unique_lock lock(mutex_);
  ports_.push_back(portNumber);
  // The last member to ask supplies the box number and text for the whole group.
  number_ = number;
  text_ = text;
  --waitingFor_;
  AskIfComplete(lock);
  answered_.wait(lock, [this] { return done_; });
  return answer_;
}

void EraseQuestion::Leave() {
  std::unique_lock lock(mutex_);
  --waitingFor_;
  AskIfComplete(lock);
}

void EraseQuestion::AskIfComplete(std::unique_lock<std::mutex>& lock) {
  // With every member gone and none asking, nothing is asked; asking_ keeps a later call from
  // asking twice.
  if (waitingFor_ > 0 || asking_ || ports_.empty()) return;
  asking_ = true;
  std::sort(ports_.begin(), ports_.end());
  const GangQuestion question{ports_, number_, text_};
  // Nobody else touches the members' list once all are in; the question may wait long.
  lock.unlock();
  const std::optional<BoxAnswer> answer = questions_.Ask(question);
  lock.lock();
  answer_ = answer;
  done_ = true;
  answered_.notify_all();
}

}  // namespace qmd::gang
