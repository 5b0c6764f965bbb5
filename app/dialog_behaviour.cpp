#include "app/dialog_behaviour.h"

#include "app/refused_ports_text.h"
#include "base/executable_path.h"
#include "base/paths.h"
#include "base/update_log.h"
#include "resources/catalogue.h"
#include "update/stoppable_port.h"

namespace qmd {

DialogBehaviour::DialogBehaviour(DialogView& view, UpdaterState& state,
                                 DialogBehaviourOptions options)
    : view_(view),
      state_(state),
      clock_(options.clock),
      programDirOverride_(std::move(options.programDir)),
      makePortAccess_(std::move(options.makePortAccess)),
      trust_(std::move(options.trust)) {
  if (trust_.floor == nullptr) trust_.floor = &noFloor_;
}

DialogBehaviour::~DialogBehaviour() = default;

void DialogBehaviour::OnInitDialog() {
  programDir_ = programDirOverride_ ? *programDirOverride_ : GetProgramDir();
  if (ReadControlFile(JoinPath(programDir_, kControlFileName), settings_) < 0) {
    MessageBox(msg::kControlFileFaulty, LoadText(msg::kControlFileFaulty), settings_.title,
               BoxIcon::Warning, BoxButtons::Ok);
  }
  SetWindowCaption(settings_.title);
  SetControlText(kVersionLabel, settings_.versionLabel);
  SetControlText(kStatusLine, "");
  SetProgressRange(0, 100);
  SetControlText(kStatusLine, LoadText(msg::kPressUpdate));
  updateInProgress_ = 0;
}

void DialogBehaviour::OnTimer(int timerId) {
  if (timerId != kProgressTimerId) return;
  if (const auto position = TimerProgressPosition(state_)) SetProgressPos(*position);
}

void DialogBehaviour::OnCloseRequest(DialogEnd end) {
  if (pendingEnd_ || askingToQuit_) return;
  if (updateInProgress_ != 0) {
    askingToQuit_ = true;
    const BoxAnswer answer = FrameworkMessageBox(LoadText(msg::kConfirmQuit), BoxButtons::YesNo);
    if (answer == BoxAnswer::Yes) FrameworkMessageBox(LoadText(msg::kUpdateAgain), BoxButtons::Ok);
    askingToQuit_ = false;
    if (answer != BoxAnswer::Yes) return;
  }
  // Ending now would pull the window from under the running command.
  if (commandRunning_) {
    pendingEnd_ = end;
    return;
  }
  view_.EndDialog(end);
}

void DialogBehaviour::OnStopRequest() {
  stopRequested_ = true;
  // A box left open would hold the program until someone answers it.
  view_.CloseOpenBoxes();
  if (commandRunning_) {
    if (!pendingEnd_) pendingEnd_ = DialogEnd::Cancel;
    return;
  }
  view_.EndDialog(DialogEnd::Cancel);
}

void DialogBehaviour::OnUpdateClicked() {
  if (commandRunning_) return;
  commandRunning_ = true;
  LinkServices link{clock_, [this] { DispatchPendingEvents(); }};
  const std::unique_ptr<PortAccess> ports = makePortAccess_(std::move(link));
  const StopCheck stopCheck = [this] { return stopRequested_; };
  StoppablePortAccess stoppablePorts(*ports, stopCheck);
  UpdateSession session{*this,       state_, settings_, programDir_, updateInProgress_,
                        stoppablePorts, stopCheck, trust_};
  const UpdateOutcome outcome = RunUpdateCommand(session);
  if (outcome.logResult == kLogWriteError) ReportLogWriteError();
  // Box 1002 alone would send the user looking for a cable that is plugged in.
  if (!outcome.refusedPorts.empty()) {
    RunBox(RefusedPortsText(outcome.refusedPorts), settings_.title, BoxIcon::Information,
           BoxButtons::Ok);
  }
  commandRunning_ = false;
  if (pendingEnd_) view_.EndDialog(*pendingEnd_);
}

void DialogBehaviour::ReportLogWriteError() {
  const std::string path = JoinPath(programDir_, settings_.logFileName);
  RunBox(LoadOwnText(msg::kLogNotWritten, path), settings_.title,
         BoxIcon::Warning, BoxButtons::Ok);
}

BoxAnswer DialogBehaviour::MessageBox(std::uint16_t, std::string_view text,
                                      std::string_view caption, BoxIcon icon, BoxButtons buttons) {
  return RunBox(text, caption, icon, buttons);
}

BoxAnswer DialogBehaviour::FrameworkMessageBox(std::string_view text, BoxButtons buttons) {
  return RunBox(text, view_.ApplicationName(), BoxIcon::Warning, buttons);
}

BoxAnswer DialogBehaviour::RunBox(std::string_view text, std::string_view caption, BoxIcon icon,
                                  BoxButtons buttons) {
  // The program is ending: nobody is left to answer.
  if (stopRequested_) return buttons == BoxButtons::Ok ? BoxAnswer::Ok : BoxAnswer::No;
  return view_.ShowBox(text, caption, icon, buttons);
}

void DialogBehaviour::SetWindowCaption(std::string_view text) { view_.SetWindowCaption(text); }

void DialogBehaviour::SetControlText(int control, std::string_view text) {
  view_.SetControlText(control, text);
}

void DialogBehaviour::EnableControl(int control, bool enabled) {
  view_.EnableControl(control, enabled);
}

void DialogBehaviour::SetProgressRange(int lower, int upper) {
  view_.SetProgressRange(lower, upper);
}

void DialogBehaviour::SetProgressPos(int position) { view_.SetProgressPos(position); }

void DialogBehaviour::StartTimer(int id, int periodMs) { view_.StartTimer(id, periodMs); }

void DialogBehaviour::StopTimer(int id) { view_.StopTimer(id); }

void DialogBehaviour::DispatchPendingEvents() { view_.DispatchPendingEvents(); }

void DialogBehaviour::Pause(std::uint32_t ms) { clock_->SleepMs(ms); }

// Without a login manager the update goes on: a dialog has nowhere to say so
// that would not stand in the way of the update's own boxes.
void DialogBehaviour::HoldMachineAwake(bool hold) {
  if (!hold) {
    awake_.reset();
  } else if (!awake_) {
    std::string whyNot;
    awake_ = HoldAwake("qmd318", "Firmware update in progress", whyNot);
  }
}

}  // namespace qmd
