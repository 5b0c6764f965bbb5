#include <windows.h>

#include "base/keep_awake.h"

namespace qmd {
namespace {

// The request belongs to the thread that made it; the update holds it on the
// thread that runs the update, so it is given back there too.
class ExecutionStateLock final : public AwakeLock {
 public:
  ~ExecutionStateLock() override { SetThreadExecutionState(ES_CONTINUOUS); }
};

}  // namespace

// The system stays awake while the flag is set; the display may still go dark.
std::unique_ptr<AwakeLock> HoldAwake(std::string_view, std::string_view, std::string& whyNot) {
  if (SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED) == 0) {
    whyNot = "SetThreadExecutionState failed";
    return nullptr;
  }
  return std::make_unique<ExecutionStateLock>();
}

}  // namespace qmd
