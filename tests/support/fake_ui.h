#pragma once
// UiServices for tests: box answers come from a script, every call is
// recorded in order, Pause moves a ManualClock, and the progress timer fires
// during DispatchPendingEvents once the clock has passed its next tick.

#include <cstdint>
#include <deque>
#include <functional>
#include <ostream>
#include <optional>
#include <string>
#include <vector>

#include "link/clock.h"
#include "update/ui_services.h"

namespace qmd::test {

struct ShownBox {
  std::string text;
  std::string caption;
  BoxIcon icon;
  BoxButtons buttons;
  bool framework = false;

  bool operator==(const ShownBox&) const = default;
};

void PrintTo(const ShownBox& box, std::ostream* out);

class FakeUi : public UiServices {
 public:
  explicit FakeUi(ManualClock& clock) : clock_(clock) {}

  // The answer to the next box; a box with no answer queued fails the test.
  void AnswerNextBox(BoxAnswer answer) { answers_.push_back(answer); }
  // Runs at each timer event, the way the front end's timer handler would.
  void OnTimer(std::function<void()> handler) { timerHandler_ = std::move(handler); }
  // Runs as each box is shown, before it is answered: to look at the state then.
  void OnBox(std::function<void(const ShownBox&)> hook) { boxHook_ = std::move(hook); }
  // Runs at the start of each DispatchPendingEvents.
  void OnDispatch(std::function<void()> hook) { dispatchHook_ = std::move(hook); }

  BoxAnswer MessageBox(std::uint16_t number, std::string_view text, std::string_view caption,
                       BoxIcon icon, BoxButtons buttons) override;
  BoxAnswer FrameworkMessageBox(std::string_view text, BoxButtons buttons) override;
  void SetWindowCaption(std::string_view text) override;
  void SetControlText(int control, std::string_view text) override;
  void EnableControl(int control, bool enabled) override;
  void SetProgressRange(int lower, int upper) override;
  void SetProgressPos(int position) override;
  void StartTimer(int id, int periodMs) override;
  void StopTimer(int id) override;
  void DispatchPendingEvents() override;
  void Pause(std::uint32_t ms) override;
  void HoldMachineAwake(bool hold) override { awake_.emplace_back(hold, calls_.size()); }
  void StepReached(UpdateStep step, int blocksDone) override { steps_.emplace_back(step, blocksDone); }

  // Every call, in order, as short texts: "box: <text>", "status: <text>",
  // "enable 1000", "disable 1", "progress 50", "timer start 1234 2000",
  // "timer stop 1234", "timer fired", "caption: <text>", "range 0 100".
  // Dispatches and pauses are counted, not listed.
  const std::vector<std::string>& calls() const { return calls_; }
  const std::vector<ShownBox>& boxes() const { return boxes_; }
  // The number each update box came with, in order (framework boxes have none).
  const std::vector<std::uint16_t>& boxNumbers() const { return boxNumbers_; }
  const std::vector<std::pair<UpdateStep, int>>& steps() const { return steps_; }
  std::vector<int> progressPositions() const { return progress_; }
  const std::string& statusText() const { return status_; }
  std::size_t unansweredBoxes() const { return answers_.size(); }
  int dispatchCount() const { return dispatches_; }
  bool timerRunning() const { return timerPeriodMs_.has_value(); }
  // Each HoldMachineAwake: whether it held, and calls().size() at that moment.
  const std::vector<std::pair<bool, std::size_t>>& awake() const { return awake_; }

 private:
  BoxAnswer Show(std::string_view text, std::string_view caption, BoxIcon icon,
                 BoxButtons buttons, bool framework);

  ManualClock& clock_;
  std::deque<BoxAnswer> answers_;
  std::function<void()> timerHandler_;
  std::function<void(const ShownBox&)> boxHook_;
  std::function<void()> dispatchHook_;
  std::optional<int> timerPeriodMs_;
  std::uint64_t timerStartMs_ = 0;
  std::uint64_t nextTickMs_ = 0;
  std::vector<std::string> calls_;
  std::vector<ShownBox> boxes_;
  std::vector<std::uint16_t> boxNumbers_;
  std::vector<std::pair<UpdateStep, int>> steps_;
  std::vector<std::pair<bool, std::size_t>> awake_;
  std::vector<int> progress_;
  std::string status_;
  int dispatches_ = 0;
};

}  // namespace qmd::test
