#pragma once
// The program's only window as Qt widgets: Update and Close buttons, version
// label, progress bar, status line, maker's name and picture. A view over the
// dialog's behaviour (app/dialog_behaviour.h), which runs the Update command
// inside the Update button's click handler.

#include <QDialog>
#include <QTimer>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/dialog_behaviour.h"
#include "app/dialog_view.h"
#include "app/qt/box_language.h"
#include "app/qt/box_presenter.h"
#include "app/qt/dialog_layout.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace qmd {

struct UpdaterDialogOptions {
  Clock* clock = &DefaultClock();
  // Holds the control file, firmware and log instead of the executable's directory.
  std::optional<std::string> programDir;
  PortAccessFactory makePortAccess = MakeDiscoveredPortAccess;
  std::unique_ptr<BoxPresenter> boxes = std::make_unique<ModalBoxPresenter>();
  // The history database every update is kept in; none: the user's own.
  std::optional<std::string> historyPath = std::nullopt;
  // The keys this copy trusts, and the floor if not the history's.
  PackageTrust trust = MachineTrust();
};

class UpdaterDialog final : public QDialog, public DialogView {
  Q_OBJECT

 public:
  // `layout` is dialog 102 as LoadDialogLayout gives it; the dialog takes it
  // over. `state` must outlive the dialog.
  UpdaterDialog(DialogLayout layout, UpdaterState& state,
                UpdaterDialogOptions options = {});
  ~UpdaterDialog() override;

  // The services the Update command runs on.
  UiServices& services() { return behaviour_; }
  DialogBehaviour& behaviour() { return behaviour_; }

  void OnTimer(int timerId) { behaviour_.OnTimer(timerId); }
  // The Close button; Escape and the window's close take the same road.
  void OnCloseClicked() { behaviour_.OnCloseRequest(DialogEnd::Ok); }
  // The system asks the program to end (SIGTERM, SIGHUP, SIGINT).
  void OnStopRequest() { behaviour_.OnStopRequest(); }
  bool stopRequested() const { return behaviour_.stopRequested(); }

  const std::string& programDir() const { return behaviour_.programDir(); }
  const ControlSettings& settings() const { return behaviour_.settings(); }
  std::int32_t updateInProgress() const { return behaviour_.updateInProgress(); }

  // DialogView.
  BoxAnswer ShowBox(std::string_view text, std::string_view caption, BoxIcon icon,
                    BoxButtons buttons) override;
  void ShowBoxWithoutWaiting(std::string_view text, std::string_view caption, BoxIcon icon,
                             BoxButtons buttons, std::function<void(BoxAnswer)> answered) override;
  void CloseOpenBoxes() override;
  std::string ApplicationName() const override;
  void SetWindowCaption(std::string_view text) override;
  void SetControlText(int control, std::string_view text) override;
  void EnableControl(int control, bool enabled) override;
  void SetProgressRange(int lower, int upper) override;
  void SetProgressPos(int position) override;
  void StartTimer(int id, int periodMs) override;
  void StopTimer(int id) override;
  void DispatchPendingEvents() override;
  void EndDialog(DialogEnd end) override;

  void setVisible(bool visible) override;
  void reject() override;

 private:
  QPushButton* Button(int control) const;
  QLabel* Label(int control) const;

  DialogBehaviour behaviour_;
  BoxLanguage boxLanguage_;
  std::unique_ptr<BoxPresenter> boxes_;
  QIcon appIcon_;

  QPushButton* updateButton_ = nullptr;
  QPushButton* closeButton_ = nullptr;
  QProgressBar* progressBar_ = nullptr;
  QLabel* statusLine_ = nullptr;
  QLabel* versionLabel_ = nullptr;
  QTimer progressTimer_;

  bool initialised_ = false;
  bool initialising_ = false;  // inside the first show's start
  std::vector<QMessageBox*> openBoxes_;  // innermost last
  struct WaitingBox {
    std::unique_ptr<QMessageBox> box;
    std::function<void(BoxAnswer)> answered;
  };
  std::vector<WaitingBox> waitingBoxes_;  // up without waiting, oldest first
  void AnswerWaitingBox(QMessageBox* box, BoxAnswer answer);
};

}  // namespace qmd
