#pragma once
// The main dialog's behaviour, whatever toolkit draws it: the start order, the
// progress timer, the Update command run inside the click handler, Close
// during an update and the end deferred until the command has returned, and a
// stop asked for by the system. A view (Qt, Win32) forwards its events here
// and implements DialogView; the behaviour is the UI services the Update
// command runs on.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/dialog_view.h"
#include "base/keep_awake.h"
#include "history/update_history.h"
#include "link/clock.h"
#include "link/serial_port.h"
#include "link/wall_time.h"
#include "update/control_settings.h"
#include "update/ui_services.h"
#include "update/update_command.h"
#include "update/update_record.h"

namespace qmd {

using PortAccessFactory = std::function<std::unique_ptr<PortAccess>(LinkServices)>;

struct DialogBehaviourOptions {
  Clock* clock = &DefaultClock();
  // Holds the control file, firmware and log instead of the executable's directory.
  std::optional<std::string> programDir;
  PortAccessFactory makePortAccess = MakeDiscoveredPortAccess;
  // The keys this copy trusts; a package they do not vouch for is refused
  // before any port is opened. The dialog never writes an older package: with
  // no floor given, each update's floor is the history's.
  PackageTrust trust = MachineTrust();
  // The history database every update is kept in; none: the user's own.
  std::optional<std::string> historyPath = std::nullopt;
};

class DialogBehaviour final : public UiServices {
 public:
  // `view` and `state` must outlive the behaviour.
  DialogBehaviour(DialogView& view, UpdaterState& state, DialogBehaviourOptions options = {});
  ~DialogBehaviour() override;

  // The view's events.
  // Once, as the dialog is first shown: control file, caption, version,
  // progress range and the first status text. The view then puts the
  // keyboard focus on the Update button.
  void OnInitDialog();
  void OnTimer(int timerId);
  void OnUpdateClicked();
  // Close (Ok) and the Cancel command (Escape, the window's close): at once
  // when idle; while the Update command runs, once it has returned. During an
  // update box 1015 asks first, without holding up the writes: No leaves the
  // update running; Yes stops it at its next exchange (the next block) and
  // shows box 1016, and the dialog ends once both the command has returned
  // and 1016 is answered.
  void OnCloseRequest(DialogEnd end);
  // The system asks the program to end: at once when idle; during an update,
  // at its next exchange with the logger, with no box left waiting for an
  // answer, once the log is written.
  void OnStopRequest();
  // The session is about to end (logoff, shutdown, restart): true when it
  // may. Once the erase is answered the logger must get all its blocks: the
  // end is refused and the update goes on. Before that nothing is erased
  // yet: the update stops as on OnStopRequest and the end is refused until
  // the log is written. Idle: the session may end.
  bool OnSessionEndQuery();
  // The session ends after all (`ending`: forced past a refusal), or the end
  // was called off. Only a real end stops the update.
  void OnSessionEnd(bool ending);
  // From the erase answer until the Update command returns.
  bool rewritingLogger() const { return rewriting_; }
  // The program ends in the middle of an update, its display gone: the
  // update's row in the history is ended as stopped by that, not left to
  // read as a crash. Nothing when no update runs.
  void EndHistoryOfLostDisplay();

  const std::string& programDir() const { return programDir_; }
  const ControlSettings& settings() const { return settings_; }
  std::int32_t updateInProgress() const { return updateInProgress_; }
  bool stopRequested() const { return stopRequested_; }
  // Yes to box 1015: the update is stopping, the dialog ends after it.
  bool quitRequested() const { return quitRequested_; }
  bool commandRunning() const { return commandRunning_; }

  // UiServices, for the Update command.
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
  void HoldMachineAwake(bool hold) override;
  void StepReached(UpdateStep step, int blocksDone) override;

 private:
  BoxAnswer RunBox(std::string_view text, std::string_view caption, BoxIcon icon,
                   BoxButtons buttons);
  void OnQuitAnswered(DialogEnd end, BoxAnswer answer);
  void EndWhenDone();
  void ReportLogWriteError();
  ReportRecord Journal(const UpdateOutcome& outcome, WallTime start,
                       std::vector<std::uint8_t> identity);
  void WarnOfHistory(const std::string& text);
  void LogHistoryWarnings();
  HistoryStart DescribeUpdate(int portNumber);

  DialogView& view_;
  UpdaterState& state_;
  Clock* clock_;
  std::optional<std::string> programDirOverride_;
  PortAccessFactory makePortAccess_;
  NoSequenceFloor noFloor_;
  PackageTrust trust_;
  std::string historyPath_;

  std::string programDir_;
  ControlSettings settings_;
  std::int32_t updateInProgress_ = 0;
  std::unique_ptr<AwakeLock> awake_;

  bool commandRunning_ = false;
  bool askingToQuit_ = false;    // box 1015 is up
  bool quitRequested_ = false;   // answered Yes
  bool telling1016_ = false;     // box 1016 is up
  bool stopRequested_ = false;
  bool rewriting_ = false;
  std::optional<DialogEnd> pendingEnd_;

  // While the Update command runs: its row in the history, and what the
  // history warned of before the update's log began.
  HistoryPortAccess* historyAccess_ = nullptr;
  std::vector<std::string> historyWarnings_;
};

}  // namespace qmd
