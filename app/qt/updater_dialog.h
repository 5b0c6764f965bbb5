#pragma once
// The program's only window: Update and Close buttons, version label,
// progress bar, status line, maker's name and picture. It implements the UI
// services the Update command runs on, and runs that command inside the
// Update button's click handler.

#include <QDialog>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/qt/box_presenter.h"
#include "app/qt/dialog_layout.h"
#include "link/clock.h"
#include "link/keep_awake.h"
#include "link/serial_port.h"
#include "update/control_settings.h"
#include "update/ui_services.h"
#include "update/update_command.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace qmd {

using PortAccessFactory = std::function<std::unique_ptr<PortAccess>(LinkServices)>;

struct UpdaterDialogOptions {
  Clock* clock = &DefaultClock();
  // Holds the control file, firmware and log instead of the executable's directory.
  std::optional<std::string> programDir;
  PortAccessFactory makePortAccess = MakeDiscoveredPortAccess;
  std::unique_ptr<BoxPresenter> boxes = std::make_unique<ModalBoxPresenter>();
};

class UpdaterDialog final : public QDialog, public UiServices {
  Q_OBJECT

 public:
  // `layout` is dialog 102 as LoadDialogLayout gives it; the dialog takes it
  // over. `state` must outlive the dialog.
  UpdaterDialog(DialogLayout layout, UpdaterState& state,
                UpdaterDialogOptions options = {});
  ~UpdaterDialog() override;

  BoxAnswer MessageBox(std::string_view text, std::string_view caption, BoxIcon icon,
                       BoxButtons buttons) override;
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

  // Runs once, as the dialog is first shown.
  void OnInitDialog();
  void OnTimer(int timerId);
  // The Close button; Escape and the window's close take the same road.
  void OnCloseClicked();
  // The system asks the program to end (SIGTERM, SIGHUP, SIGINT): at once
  // when idle; during an update, at its next exchange with the logger, with
  // no more boxes waiting for an answer, once the log is written.
  void OnStopRequest();
  bool stopRequested() const { return stopRequested_; }

  const std::string& programDir() const { return programDir_; }
  const ControlSettings& settings() const { return settings_; }
  std::int32_t updateInProgress() const { return updateInProgress_; }

  void setVisible(bool visible) override;
  void reject() override;

 private:
  void OnUpdateButtonClicked();
  // Ends the dialog, after asking while an update runs; while the Update
  // command is on the stack the end waits for it to return.
  void RequestEnd(int result);
  BoxAnswer RunBox(std::string_view text, const QString& caption, BoxIcon icon,
                   BoxButtons buttons);
  void ReportLogWriteError();
  QPushButton* Button(int control) const;
  QLabel* Label(int control) const;

  UpdaterState& state_;
  Clock* clock_;
  std::optional<std::string> programDirOverride_;
  PortAccessFactory makePortAccess_;
  std::unique_ptr<BoxPresenter> boxes_;

  std::string programDir_;
  ControlSettings settings_;
  std::int32_t updateInProgress_ = 0;
  QIcon appIcon_;
  std::unique_ptr<AwakeLock> awake_;

  QPushButton* updateButton_ = nullptr;
  QPushButton* closeButton_ = nullptr;
  QProgressBar* progressBar_ = nullptr;
  QLabel* statusLine_ = nullptr;
  QLabel* versionLabel_ = nullptr;
  QTimer progressTimer_;

  bool initialised_ = false;
  bool commandRunning_ = false;
  bool askingToQuit_ = false;
  bool stopRequested_ = false;
  std::vector<QMessageBox*> openBoxes_;  // innermost last
  std::optional<int> pendingEnd_;
};

}  // namespace qmd
