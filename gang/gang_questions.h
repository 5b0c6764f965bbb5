#pragma once
// Questions from the updates of a gang to the one person at the bench.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "update/ui_services.h"

namespace qmd::gang {

struct GangQuestion {
  std::vector<int> portNumbers;  // the loggers it is asked for, in ascending order
  std::uint16_t number = 0;      // the box's catalogue number; 0: a framework box
  std::string text;              // the box's text
};

class GangQuestions {
 public:
  virtual ~GangQuestions() = default;
  // Asks and waits for the answer. Called from the updates' threads; asks one
  // question at a time, and an update waiting for its answer holds up no
  // other. Empty: the user stopped while it waited (taken as No).
  virtual std::optional<BoxAnswer> Ask(const GangQuestion& question) = 0;
};

}  // namespace qmd::gang
