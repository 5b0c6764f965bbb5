/*
 * Counts takers of one wake lock under a mutex: the first Take requests it, the last Give releases
 * it, and a refusal is passed to onRefused_ only the first time.
 */
#include "cli/shared_awake.h"

#include "cli/words.h"

namespace qmd::cli {

AwakeRequest SystemAwakeRequest() {
  return [](std::string& whyNot) { return HoldAwake("qmd318", Say(Word::AwakeReason), whyNot); };
}

void SharedAwake::Take() {
  const std::lock_guard lock(mutex_);
  if (holders_++ > 0) return;
  std::string whyNot;
  lock_ = request_(whyNot);
  if (!lock_ && !refusalTold_) {
    refusalTold_ = true;
    onRefused_(whyNot);
  }
}

void SharedAwake::Give() {
  const std::lock_guard lock(mutex_);
  if (holders_ > 0 && --holders_ == 0) lock_.reset();
}

}  // namespace qmd::cli
