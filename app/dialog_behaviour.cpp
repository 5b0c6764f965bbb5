#include "app/dialog_behaviour.h"

#include <chrono>
#include <cstdio>

#include "app/refused_ports_text.h"
#include "base/executable_path.h"
#include "base/paths.h"
#include "base/update_log.h"
#include "base/who_where.h"
#include "link/port_discovery.h"
#include "resources/catalogue.h"
#include "trace/identity_capture.h"
#include "trace/recording_device.h"
#include "update/stoppable_port.h"
#include "update/update_journal.h"
#include "update/update_record.h"

namespace qmd {

DialogBehaviour::DialogBehaviour(DialogView& view, UpdaterState& state,
                                 DialogBehaviourOptions options)
    : view_(view),
      state_(state),
      clock_(options.clock),
      programDirOverride_(std::move(options.programDir)),
      makePortAccess_(std::move(options.makePortAccess)),
      trust_(std::move(options.trust)),
      historyPath_(options.historyPath.value_or("")) {}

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
  if (pendingEnd_ || askingToQuit_ || quitRequested_) return;
  if (updateInProgress_ != 0) {
    // Asked without waiting: this runs inside the update's own dispatch,
    // perhaps between a break byte and its block, and the logger's pauses
    // do not wait for a person.
    askingToQuit_ = true;
    view_.ShowBoxWithoutWaiting(LoadText(msg::kConfirmQuit), view_.ApplicationName(),
                                BoxIcon::Warning, BoxButtons::YesNo,
                                [this, end](BoxAnswer answer) { OnQuitAnswered(end, answer); });
    return;
  }
  // Ending now would pull the window from under the running command.
  if (commandRunning_) {
    pendingEnd_ = end;
    return;
  }
  view_.EndDialog(end);
}

void DialogBehaviour::OnQuitAnswered(DialogEnd end, BoxAnswer answer) {
  askingToQuit_ = false;
  // Dismissed by a stop: the stop ends the dialog itself.
  if (answer != BoxAnswer::Yes || stopRequested_) return;
  pendingEnd_ = end;
  if (updateInProgress_ == 0) {
    // The update ended while the question was up: nothing is cut off, and
    // 1016 would send the user to update again for nothing.
    EndWhenDone();
    return;
  }
  quitRequested_ = true;
  telling1016_ = true;
  view_.ShowBoxWithoutWaiting(LoadText(msg::kUpdateAgain), view_.ApplicationName(),
                              BoxIcon::Warning, BoxButtons::Ok, [this](BoxAnswer) {
                                telling1016_ = false;
                                if (!stopRequested_) EndWhenDone();
                              });
}

// The end asked for, once the command has returned and 1016 is answered.
void DialogBehaviour::EndWhenDone() {
  if (pendingEnd_ && !commandRunning_ && !telling1016_) view_.EndDialog(*pendingEnd_);
}

void DialogBehaviour::OnStopRequest() {
  stopRequested_ = true;
  // A box left open would hold the program until someone answers it.
  view_.CloseOpenBoxes();
  if (commandRunning_) {
    if (!pendingEnd_) pendingEnd_ = DialogEnd::Cancel;
    return;
  }
  view_.EndDialog(pendingEnd_.value_or(DialogEnd::Cancel));
}

bool DialogBehaviour::OnSessionEndQuery() {
  if (rewriting_) return false;
  if (!commandRunning_) return true;
  OnStopRequest();
  return false;
}

void DialogBehaviour::OnSessionEnd(bool ending) {
  // The log is on disk line by line: what the stop adds before the process
  // goes is a bonus.
  if (ending) OnStopRequest();
}

void DialogBehaviour::StepReached(UpdateStep step, int blocksDone) {
  LogHistoryWarnings();
  if (step == UpdateStep::BlockWritten && historyAccess_ != nullptr) {
    historyAccess_->Progress(blocksDone);
  }
  if (step != UpdateStep::Erasing || rewriting_) return;
  rewriting_ = true;
  view_.HoldSessionOpen(LoadOwnText(msg::kLoggerBeingUpdated, ""));
}

void DialogBehaviour::OnUpdateClicked() {
  if (commandRunning_) return;
  commandRunning_ = true;
  LinkServices link{clock_, [this] { DispatchPendingEvents(); }};
  const std::unique_ptr<PortAccess> ports = makePortAccess_(std::move(link));
  const StopCheck stopCheck = [this] { return stopRequested_ || quitRequested_; };
  StoppablePortAccess stoppablePorts(*ports, stopCheck);
  IdentityCapture identity;
  RecordingPortAccess recording(stoppablePorts, identity, [](int portNumber) {
    return PortDevicePath(static_cast<std::uint16_t>(portNumber));
  });
  // Opened for each update, so that each update's log says when it is not kept.
  const std::unique_ptr<UpdateHistory> history = UpdateHistory::Open(
      historyPath_, ThisRun(std::nullopt), [this](const std::string& text) { WarnOfHistory(text); });
  HistoryPortAccess access(recording, history.get(),
                           [this](int portNumber) { return DescribeUpdate(portNumber); }, RandomId());
  historyAccess_ = &access;
  // The highest sequence this machine installed is the floor, as on the
  // terminal; the dialog offers no way to write an older package.
  PackageTrust trust = trust_;
  if (trust.floor == nullptr) {
    trust.floor = history ? static_cast<SequenceFloor*>(history.get()) : &noFloor_;
  }
  UpdateSession session{*this,  state_,    settings_, programDir_, updateInProgress_,
                        access, stopCheck, {},        std::move(trust)};
  const WallTime start = std::chrono::system_clock::now();
  const UpdateOutcome outcome = RunUpdateCommand(session);
  // One record, as the terminal's report would hold it, for the journal and
  // for the history's row begun as the port opened.
  access.End(Journal(outcome, start, identity.DataBytes()));
  historyAccess_ = nullptr;
  // Warned of with no log file open to hold it (none started, or closed before the row's end).
  for (const std::string& text : historyWarnings_) {
    std::fprintf(stderr, "%s: %s\n", view_.ApplicationName().c_str(), text.c_str());
  }
  historyWarnings_.clear();
  if (outcome.logResult == kLogWriteError) ReportLogWriteError();
  // Box 1002 alone would send the user looking for a cable that is plugged in.
  if (!outcome.refusedPorts.empty()) {
    RunBox(RefusedPortsText(outcome.refusedPorts), settings_.title, BoxIcon::Information,
           BoxButtons::Ok);
  }
  if (rewriting_) {
    rewriting_ = false;
    view_.LetSessionEnd();
  }
  commandRunning_ = false;
  EndWhenDone();
}

// The same record as the terminal program's, to the system journal: the
// update, or each logger port seen that did not open, or the refused package.
// Returns the update's record.
ReportRecord DialogBehaviour::Journal(const UpdateOutcome& outcome, WallTime start,
                                      std::vector<std::uint8_t> identity) {
  const RunFacts run = ThisRun(std::nullopt);
  const auto where = [](int portNumber) {
    for (const UsbPortDetails& details : Usb_PortDetails(LoggerIdText())) {
      if (details.portNumber == portNumber) return details;
    }
    return UsbPortDetails{};
  };
  const auto device = [](int portNumber) {
    return PortDevicePath(static_cast<std::uint16_t>(portNumber));
  };
  if (outcome.result == UpdateResult::NotStarted) {
    if (!outcome.package.Accepted()) {
      JournalPackageRefused(outcome.package, settings_, programDir_, run);
    }
    for (const PortProbe& probe : outcome.refusedPorts) {
      ReportRecord refused = RecordOfRefusedPort(probe, device(probe.portNumber),
                                                 where(probe.portNumber), settings_, start,
                                                 outcome.package);
      JournalUpdateEnded(refused, run);
    }
    ReportRecord record = RecordOfUpdate(outcome, state_, settings_, {});
    record.start = start;
    record.end = std::chrono::system_clock::now();
    return record;
  }
  const std::string logPath =
      settings_.logFileName.empty() ? std::string() : JoinPath(programDir_, settings_.logFileName);
  ReportRecord record = RecordOfUpdate(outcome, state_, settings_, logPath);
  SetWhere(record, device(outcome.portNumber), where(outcome.portNumber));
  record.start = start;
  record.end = std::chrono::system_clock::now();
  record.crc32 = WrittenFirmwareCrc(outcome, state_);
  record.identity = std::move(identity);
  JournalUpdateEnded(record, run);
  return record;
}

// The history never holds up an update: what it warns of goes to the log,
// where a technician looks, never to a box.
void DialogBehaviour::WarnOfHistory(const std::string& text) {
  historyWarnings_.push_back(text);
  LogHistoryWarnings();
}

// Once the update's log has begun ("Update Start"), so that it still begins
// as every log does; a warning from before waits until then.
void DialogBehaviour::LogHistoryWarnings() {
  if (historyWarnings_.empty() || !state_.updateLog.IsFileOpen() ||
      state_.updateLog.lines().empty()) {
    return;
  }
  for (const std::string& text : historyWarnings_) state_.updateLog.AddLogLine("History: " + text);
  historyWarnings_.clear();
}

HistoryStart DialogBehaviour::DescribeUpdate(int portNumber) {
  HistoryStart start;
  start.portNumber = portNumber;
  start.device = PortDevicePath(static_cast<std::uint16_t>(portNumber));
  for (const UsbPortDetails& details : Usb_PortDetails(LoggerIdText())) {
    if (details.portNumber == portNumber) start.where = details;
  }
  start.versionLabel = settings_.versionLabel;
  start.firmwareFile = settings_.firmwareFileName;
  start.signature = SignatureRecord(state_.packageVerdict);
  return start;
}

void DialogBehaviour::EndHistoryOfLostDisplay() {
  if (historyAccess_ == nullptr) return;
  UpdateOutcome outcome;
  outcome.result = UpdateResult::Stopped;
  ReportRecord record = RecordOfUpdate(outcome, state_, settings_, {});
  record.reason = UpdateReason::DisplayLost;
  record.end = std::chrono::system_clock::now();
  record.crc32 = WrittenFirmwareCrc(outcome, state_);
  historyAccess_->End(record);
  historyAccess_ = nullptr;
}

void DialogBehaviour::ReportLogWriteError() {
  const std::string path = JoinPath(programDir_, settings_.logFileName);
  RunBox(LoadOwnText(msg::kLogNotWritten, path), settings_.title,
         BoxIcon::Warning, BoxButtons::Ok);
}

BoxAnswer DialogBehaviour::MessageBox(std::uint16_t, std::string_view text,
                                      std::string_view caption, BoxIcon icon, BoxButtons buttons) {
  // After Yes to 1015 the user was told what to do (1016): the failure the
  // stop brings about needs no box of its own.
  if (quitRequested_) return buttons == BoxButtons::Ok ? BoxAnswer::Ok : BoxAnswer::No;
  return RunBox(text, caption, icon, buttons);
}

BoxAnswer DialogBehaviour::FrameworkMessageBox(std::string_view text, BoxButtons buttons) {
  return RunBox(text, view_.ApplicationName(), BoxIcon::Warning, buttons);
}

BoxAnswer DialogBehaviour::RunBox(std::string_view text, std::string_view caption, BoxIcon icon,
                                  BoxButtons buttons) {
  LogHistoryWarnings();
  // The program is ending: nobody is left to answer.
  if (stopRequested_) return buttons == BoxButtons::Ok ? BoxAnswer::Ok : BoxAnswer::Stopped;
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
