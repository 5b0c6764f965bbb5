/*
 * Counts holders under one mutex: the first Take requests the awake lock, telling a refusal only
 * once, and the last Give releases it.
 */
#include "gang/shared_awake.h"

namespace qmd::gang {

void SharedAwake::Take() {
  const std::lock_guard lock(mutex_);
  if (holders_++ > 0 || !request_) return;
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

}  // namespace qmd::gang
