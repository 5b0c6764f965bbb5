// A build without SQLite: no history is kept, and nothing is said of it.
#include "history/update_history.h"

namespace qmd {

std::unique_ptr<UpdateHistory> UpdateHistory::Open(const std::string&, RunFacts, Warn) {
  return nullptr;
}

}  // namespace qmd
