#include "update/update_command.h"

#include <string>

#include "base/paths.h"
#include "resources/catalogue.h"
#include "signing/manifest.h"
#include "update/message_boxes.h"

namespace qmd {
namespace {

// Closes the port however the update on it ends.
class PortCloser {
 public:
  explicit PortCloser(SerialPort& port) : port_(port) {}
  PortCloser(const PortCloser&) = delete;
  PortCloser& operator=(const PortCloser&) = delete;
  ~PortCloser() { Comm_Close(port_); }

 private:
  SerialPort& port_;
};

// The port is open, and the buttons are disabled, only in here.
int RunOnPort(UpdateSession& session, int portNumber) {
  UiServices& ui = session.ui;
  ui.EnableControl(kUpdateButton, false);
  ui.EnableControl(kCloseButton, false);
  session.updateInProgress = 1;
  ui.StartTimer(kProgressTimerId, kProgressTimerPeriodMs);

  int result = -1;
  {
    SerialPort port;
    PortCloser closer(port);
    // A failed open leaves the no-port value: the identity check then fails
    // and reports it like any other unanswered logger.
    const int opened = session.ports.OpenDevicePort(portNumber, port);
    if (opened != kCommOk) {
      session.state.failure.openResult = opened;
      if (opened == kCommAccessDenied) session.state.failure.openRefusal = Comm_LastAccessRefusal();
    }
    Comm_Purge(port, 0);
    Comm_Purge(port, 1);
    result = Sb_Update_Exe(session, port);
  }
  ui.HoldMachineAwake(false);

  session.updateInProgress = 0;
  ui.StopTimer(kProgressTimerId);
  ui.EnableControl(kUpdateButton, true);
  ui.EnableControl(kCloseButton, true);
  return result;
}

bool ControlFileFaulty(UpdateSession& session, UpdateOutcome& notStarted) {
  ShowError(session, msg::kControlFileFaulty);
  notStarted.failureBox = msg::kControlFileFaulty;
  return false;
}

// The control file read, and with a key trusted here the package checked
// before any port is opened; the firmware then comes from the checked bytes.
bool CheckedPackageRead(UpdateSession& session, UpdateOutcome& notStarted) {
  UpdaterState& state = session.state;
  if (state.firmwareFromPackageCheck) {
    state.preparedFirmware.reset();
    state.firmwareFromPackageCheck = false;
  }
  if (LoadTrustedKeys(session.trust.keyFolders).empty()) {
    state.packageVerdict = UncheckedStatus(session.programDir);
    notStarted.package = state.packageVerdict;
    if (ReadControlFile(JoinPath(session.programDir, kControlFileName), session.settings) < 0) {
      return ControlFileFaulty(session, notStarted);
    }
    return true;
  }
  const UpdatePackage package = ReadUpdatePackage(session.programDir);
  session.settings = package.settings;
  if (!package.controlUsable) return ControlFileFaulty(session, notStarted);
  state.packageVerdict = CheckUpdatePackage(package, session.trust);
  notStarted.package = state.packageVerdict;
  if (!state.packageVerdict.Accepted()) {
    std::uint16_t number = 0;
    const std::string text = PackageRefusalText(state.packageVerdict, number);
    // The log says why nothing was written, where a technician looks first.
    if (session.refusalLogged) {
      state.updateLog.StartLogFile(session.programDir, session.settings.logFileName,
                                   PackageFilesInUse(session.programDir, session.settings));
    }
    state.updateLog.AddLogLine("Update package " + PackageStatusLine(state.packageVerdict));
    if (state.failureBox == 0) state.failureBox = number;
    notStarted.failureBox = number;
    ShowBox(session, number, text, BoxIcon::Warning, BoxButtons::Ok);
    state.updateLog.AddLogLine("Update unsuccessful.");
    if (session.refusalLogged) notStarted.logResult = state.updateLog.FinishLogFile();
    return false;
  }
  state.preparedFirmware = PrepareCheckedFirmware(package);
  state.firmwareFromPackageCheck = true;
  return true;
}

}  // namespace

int OnUpdateClicked(UpdateSession& session) { return RunUpdateCommand(session).logResult; }

std::optional<int> StartUpdateCommand(UpdateSession& session, UpdateOutcome& notStarted) {
  UiServices& ui = session.ui;
  UpdaterState& state = session.state;
  state.blocksTotal = 0;
  state.blocksDone = 0;
  ui.SetControlText(kStatusLine, "");
  ui.SetProgressPos(0);
  state.updateLog.ClearLog();
  state.failureBox = 0;

  notStarted = {};
  if (!CheckedPackageRead(session, notStarted)) return std::nullopt;
  const int portNumber = session.ports.FindDevicePort();
  if (portNumber == kNoLogger || portNumber == kSeveralLoggers) {
    notStarted.failureBox = portNumber == kNoLogger ? msg::kNotConnected : msg::kSeveralConnected;
    if (portNumber == kNoLogger) notStarted.refusedPorts = session.ports.RefusedPorts();
    ShowError(session, notStarted.failureBox);
    return std::nullopt;
  }
  return portNumber;
}

UpdateOutcome RunUpdateCommand(UpdateSession& session) {
  UpdateOutcome notStarted;
  const std::optional<int> portNumber = StartUpdateCommand(session, notStarted);
  if (!portNumber) return notStarted;
  return UpdateOnPort(session, *portNumber);
}

std::vector<std::string> PackageFilesInUse(const std::string& programDir,
                                           const ControlSettings& settings) {
  std::vector<std::string> files{JoinPath(programDir, kControlFileName)};
  if (!settings.firmwareFileName.empty()) {
    files.push_back(JoinPath(programDir, settings.firmwareFileName));
  }
  return files;
}

std::vector<std::string> PackageFilesInUse(const std::string& programDir) {
  ControlSettings settings;
  ReadControlFile(JoinPath(programDir, kControlFileName), settings);
  return PackageFilesInUse(programDir, settings);
}

UpdateOutcome UpdateOnPort(UpdateSession& session, int portNumber) {
  UiServices& ui = session.ui;
  UpdaterState& state = session.state;
  state.failureBox = 0;
  state.failure = {};
  UpdateOutcome outcome;
  outcome.portNumber = portNumber;
  outcome.package = state.packageVerdict;
  // From here on the file follows the log line by line: an update that ends
  // any way at all leaves its own log, never the previous one.
  std::vector<std::string> keepOff = PackageFilesInUse(session.programDir, session.settings);
  keepOff.insert(keepOff.end(), session.otherOutputs.begin(), session.otherOutputs.end());
  state.updateLog.StartLogFile(session.programDir, session.settings.logFileName,
                               std::move(keepOff));
  if (RunOnPort(session, portNumber) < 0) {
    ui.SetControlText(kStatusLine, LoadText(msg::kUpdateFailed));
    outcome.result = UpdateResult::Failed;
    if ((session.stopRequested && session.stopRequested()) || state.failure.stoppedAtQuestion != 0) {
      state.updateLog.AddLogLine(kStoppedByUserLine);
      outcome.result = UpdateResult::Stopped;
    }
    outcome.failureBox = state.failureBox;
    outcome.failure = state.failure;
    state.updateLog.AddLogLine("Update unsuccessful.");
  } else {
    ui.SetControlText(kStatusLine, LoadText(msg::kUpdateSucceeded));
    outcome.result = UpdateResult::Completed;
    // Only a package that reached a logger whole raises the floor: one refused
    // or cut short may still be tried again.
    if (state.packageVerdict.status == SignatureStatus::Valid && state.packageVerdict.sequence &&
        session.trust.floor != nullptr) {
      session.trust.floor->Raise(kPackageModel, *state.packageVerdict.sequence);
    }
    state.updateLog.AddLogLine("Update completed.");
    ShowBox(session, msg::kUpdateSucceeded, LoadText(msg::kUpdateSucceeded), BoxIcon::Information,
            BoxButtons::Ok);
  }
  outcome.logResult = state.updateLog.FinishLogFile();
  return outcome;
}

void EndLogOfLostDisplay(UpdateLog& log) {
  if (!log.IsFileOpen()) return;
  log.AddLogLine("Update stopped: the display was lost.");
  log.AddLogLine("Update unsuccessful.");
  log.FinishLogFile();
}

std::optional<int> TimerProgressPosition(const UpdaterState& state) {
  if (state.blocksTotal == 0) return std::nullopt;
  // Widened so that no pair of counters can overflow; equal to the 32-bit
  // result for every count an update reaches.
  const std::int64_t position =
      static_cast<std::int64_t>(state.blocksDone) * 100 / state.blocksTotal;
  return static_cast<int>(position);
}

}  // namespace qmd
