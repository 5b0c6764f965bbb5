#pragma once
// The UI services of one update on the bench: its progress line instead of a
// dialog, its questions through the shared prompt, its errors as lines
// naming the port. Used by the update's own thread only.

#include <cstdint>
#include <memory>
#include <string>

#include "cli/bench_prompt.h"
#include "cli/multi_progress.h"
#include "cli/progress_bar.h"
#include "cli/shared_awake.h"
#include "link/clock.h"
#include "update/ui_services.h"
#include "update/update_command.h"

namespace qmd::cli {

class BenchUi final : public UiServices {
 public:
  BenchUi(MultiProgress& display, int row, int portNumber, BenchPrompt& prompt,
          std::shared_ptr<EraseQuestion> eraseQuestion, const UpdaterState& state, Clock& clock,
          std::FILE* errorStream, SharedAwake& awake);

  BoxAnswer MessageBox(std::uint16_t number, std::string_view text, std::string_view caption,
                       BoxIcon icon, BoxButtons buttons) override;
  BoxAnswer FrameworkMessageBox(std::string_view text, BoxButtons buttons) override;
  void SetWindowCaption(std::string_view) override {}
  void SetControlText(int, std::string_view) override {}
  void EnableControl(int, bool) override {}
  void SetProgressRange(int, int) override {}
  void SetProgressPos(int) override {}
  void StartTimer(int, int) override {}
  void StopTimer(int) override {}
  // Hands the block counters to the progress line.
  void DispatchPendingEvents() override;
  void Pause(std::uint32_t ms) override { clock_.SleepMs(ms); }
  void HoldMachineAwake(bool hold) override;
  void StepReached(UpdateStep step, int blocksDone) override;

  // The update has ended: lets the erase question go on without this logger
  // if it never got there.
  void UpdateEnded();

 private:
  // `number`: the box's catalogue number; 0 for a framework box.
  BoxAnswer Question(std::uint16_t number, std::string_view text);

  MultiProgress& display_;
  int row_;
  int portNumber_;
  std::string label_;
  BenchPrompt& prompt_;
  std::shared_ptr<EraseQuestion> eraseQuestion_;
  bool askedErase_ = false;
  const UpdaterState& state_;
  Clock& clock_;
  std::FILE* errorStream_;
  SharedAwake& awake_;
  bool holdingAwake_ = false;
  LoggerPhase phase_ = LoggerPhase::Checking;
  BlockPace pace_;
};

}  // namespace qmd::cli
