#pragma once
// The UI services of one update of a gang: no window, its progress and its
// boxes told to the gang's observer, its questions asked through the gang's
// questions. Used by the update's own thread only.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "gang/block_pace.h"
#include "gang/erase_question.h"
#include "gang/gang_observer.h"
#include "gang/gang_questions.h"
#include "gang/shared_awake.h"
#include "link/clock.h"
#include "update/ui_services.h"
#include "update/update_command.h"

namespace qmd::gang {

class LoggerUi final : public UiServices {
 public:
  // `stoppedAtQuestion` is set when the user stopped while a question of
  // this update waited.
  LoggerUi(GangObserver& observer, int row, int portNumber, GangQuestions& questions,
           std::shared_ptr<EraseQuestion> eraseQuestion, const UpdaterState& state, Clock& clock,
           SharedAwake& awake, std::atomic<bool>& stoppedAtQuestion);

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
  // Hands the block counters to the observer.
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

  GangObserver& observer_;
  int row_;
  int portNumber_;
  GangQuestions& questions_;
  std::shared_ptr<EraseQuestion> eraseQuestion_;
  bool askedErase_ = false;
  const UpdaterState& state_;
  Clock& clock_;
  SharedAwake& awake_;
  std::atomic<bool>& stoppedAtQuestion_;
  bool holdingAwake_ = false;
  LoggerPhase phase_ = LoggerPhase::Checking;
  BlockPace pace_;
};

}  // namespace qmd::gang
