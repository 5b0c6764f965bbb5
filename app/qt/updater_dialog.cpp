#include "app/qt/updater_dialog.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "link/executable_path.h"
#include "app/qt/resource_images.h"
#include "resources/catalogue.h"
#include "resources/resource_source.h"
#include "update/stoppable_port.h"
#include "update/update_log.h"

namespace qmd {
namespace {

QString ToQString(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QMessageBox::Icon ToQtIcon(BoxIcon icon) {
  return icon == BoxIcon::Warning ? QMessageBox::Warning : QMessageBox::Information;
}

}  // namespace

UpdaterDialog::UpdaterDialog(DialogLayout layout, UpdaterState& state,
                             UpdaterDialogOptions options)
    : state_(state),
      clock_(options.clock),
      programDirOverride_(std::move(options.programDir)),
      makePortAccess_(std::move(options.makePortAccess)),
      boxes_(std::move(options.boxes)),
      appIcon_(LoadIconResource(ActiveResources(), kAppIconId)) {
  // The title bar's buttons as the template's style has them (the updater's
  // own: a title only, no system menu); a window of its own, so it gets its
  // own taskbar entry.
  setWindowFlags(layout.windowFlags);

  QWidget* form = layout.form.release();
  form->setParent(this);
  form->move(0, 0);
  form->show();
  setFont(form->font());
  setFixedSize(form->size());
  setWindowTitle(form->windowTitle());

  updateButton_ = form->findChild<QPushButton*>(QStringLiteral("control_1000"));
  closeButton_ = form->findChild<QPushButton*>(QStringLiteral("control_1"));
  progressBar_ = form->findChild<QProgressBar*>(QStringLiteral("control_1001"));
  statusLine_ = form->findChild<QLabel*>(QStringLiteral("control_1002"));
  versionLabel_ = form->findChild<QLabel*>(QStringLiteral("control_1003"));

  if (updateButton_) {
    connect(updateButton_, &QPushButton::clicked, this, &UpdaterDialog::OnUpdateButtonClicked);
  }
  if (closeButton_) {
    connect(closeButton_, &QPushButton::clicked, this, &UpdaterDialog::OnCloseClicked);
  }

  progressTimer_.setParent(this);
  progressTimer_.setObjectName(QStringLiteral("timer_1234"));
  connect(&progressTimer_, &QTimer::timeout, this, [this] { OnTimer(kProgressTimerId); });
}

UpdaterDialog::~UpdaterDialog() = default;

void UpdaterDialog::setVisible(bool visible) {
  if (visible && !initialised_) {
    initialised_ = true;
    OnInitDialog();
  }
  QDialog::setVisible(visible);
}

void UpdaterDialog::OnInitDialog() {
  setWindowIcon(appIcon_);
  programDir_ = programDirOverride_ ? *programDirOverride_ : GetProgramDir();
  if (ReadControlFile(JoinPath(programDir_, kControlFileName), settings_) < 0) {
    MessageBox(LoadText(msg::kControlFileFaulty), settings_.title, BoxIcon::Warning,
               BoxButtons::Ok);
  }
  SetWindowCaption(settings_.title);
  SetControlText(kVersionLabel, settings_.versionLabel);
  SetControlText(kStatusLine, "");
  SetProgressRange(0, 100);
  SetControlText(kStatusLine, LoadText(msg::kPressUpdate));
  updateInProgress_ = 0;
  if (updateButton_) updateButton_->setFocus(Qt::OtherFocusReason);
}

void UpdaterDialog::OnTimer(int timerId) {
  if (timerId != kProgressTimerId) return;
  if (const auto position = TimerProgressPosition(state_)) SetProgressPos(*position);
}

void UpdaterDialog::OnCloseClicked() { RequestEnd(QDialog::Accepted); }

void UpdaterDialog::reject() { RequestEnd(QDialog::Rejected); }

void UpdaterDialog::RequestEnd(int result) {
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
    pendingEnd_ = result;
    return;
  }
  done(result);
}

void UpdaterDialog::OnStopRequest() {
  stopRequested_ = true;
  // A box left open would hold the program until someone answers it.
  for (QMessageBox* box : openBoxes_) box->close();
  // Ending now would pull the window from under the running command.
  if (commandRunning_) {
    if (!pendingEnd_) pendingEnd_ = QDialog::Rejected;
    return;
  }
  done(QDialog::Rejected);
}

void UpdaterDialog::OnUpdateButtonClicked() {
  if (commandRunning_) return;
  commandRunning_ = true;
  LinkServices link{clock_, [this] { DispatchPendingEvents(); }};
  const std::unique_ptr<PortAccess> ports = makePortAccess_(std::move(link));
  const StopCheck stopCheck = [this] { return stopRequested_; };
  StoppablePortAccess stoppablePorts(*ports, stopCheck);
  UpdateSession session{*this,       state_, settings_, programDir_, updateInProgress_,
                        stoppablePorts, stopCheck};
  const int logResult = qmd::OnUpdateClicked(session);
  if (logResult == kLogWriteError) ReportLogWriteError();
  commandRunning_ = false;
  if (pendingEnd_) done(*pendingEnd_);
}

void UpdaterDialog::ReportLogWriteError() {
  const std::string path = JoinPath(programDir_, settings_.logFileName);
  const QString text = QStringLiteral("ログファイル「%1」を最後まで書き込めませんでした。")
                           .arg(QString::fromStdString(path));
  RunBox(text.toStdString(), ToQString(settings_.title), BoxIcon::Warning, BoxButtons::Ok);
}

BoxAnswer UpdaterDialog::MessageBox(std::string_view text, std::string_view caption,
                                    BoxIcon icon, BoxButtons buttons) {
  return RunBox(text, ToQString(caption), icon, buttons);
}

BoxAnswer UpdaterDialog::FrameworkMessageBox(std::string_view text, BoxButtons buttons) {
  return RunBox(text, QCoreApplication::applicationName(), BoxIcon::Warning, buttons);
}

BoxAnswer UpdaterDialog::RunBox(std::string_view text, const QString& caption, BoxIcon icon,
                                BoxButtons buttons) {
  // The program is ending: nobody is left to answer.
  if (stopRequested_) return buttons == BoxButtons::Ok ? BoxAnswer::Ok : BoxAnswer::No;
  QMessageBox box(ToQtIcon(icon), caption, ToQString(text), QMessageBox::NoButton, this);
  openBoxes_.push_back(&box);
  struct Forget {
    std::vector<QMessageBox*>& open;
    ~Forget() { open.pop_back(); }
  } forget{openBoxes_};
  // Caption and texts may come from the control file: never read them as markup.
  box.setTextFormat(Qt::PlainText);
  if (buttons == BoxButtons::Ok) {
    box.addButton(QMessageBox::Ok)->setText(QStringLiteral("OK"));
    boxes_->Present(box);
    return BoxAnswer::Ok;
  }
  QPushButton* yes = box.addButton(QMessageBox::Yes);
  yes->setText(QStringLiteral("はい"));
  box.addButton(QMessageBox::No)->setText(QStringLiteral("いいえ"));
  boxes_->Present(box);
  return box.clickedButton() == yes ? BoxAnswer::Yes : BoxAnswer::No;
}

void UpdaterDialog::SetWindowCaption(std::string_view text) { setWindowTitle(ToQString(text)); }

void UpdaterDialog::SetControlText(int control, std::string_view text) {
  if (QLabel* label = Label(control)) label->setText(ToQString(text));
}

void UpdaterDialog::EnableControl(int control, bool enabled) {
  if (QPushButton* button = Button(control)) button->setEnabled(enabled);
}

void UpdaterDialog::SetProgressRange(int lower, int upper) {
  if (progressBar_) progressBar_->setRange(lower, upper);
}

void UpdaterDialog::SetProgressPos(int position) {
  if (!progressBar_ || progressBar_->value() == position) return;
  progressBar_->setValue(position);
  // QProgressBar skips the repaint for a change narrower than its style's
  // chunk, so a tick of one or two blocks would not show. Paint now: the
  // update may not dispatch again for a whole block.
  progressBar_->repaint();
}

void UpdaterDialog::StartTimer(int id, int periodMs) {
  if (id == kProgressTimerId) progressTimer_.start(periodMs);
}

void UpdaterDialog::StopTimer(int id) {
  if (id == kProgressTimerId) progressTimer_.stop();
}

void UpdaterDialog::DispatchPendingEvents() { QCoreApplication::processEvents(); }

void UpdaterDialog::Pause(std::uint32_t ms) { clock_->SleepMs(ms); }

// Without a login manager the update goes on: a dialog has nowhere to say so
// that would not stand in the way of the update's own boxes.
void UpdaterDialog::HoldMachineAwake(bool hold) {
  if (!hold) {
    awake_.reset();
  } else if (!awake_) {
    std::string whyNot;
    awake_ = HoldAwake("qmd318", "Firmware update in progress", whyNot);
  }
}

QPushButton* UpdaterDialog::Button(int control) const {
  switch (control) {
    case kUpdateButton: return updateButton_;
    case kCloseButton: return closeButton_;
    default: return nullptr;
  }
}

QLabel* UpdaterDialog::Label(int control) const {
  switch (control) {
    case kStatusLine: return statusLine_;
    case kVersionLabel: return versionLabel_;
    default: return nullptr;
  }
}

}  // namespace qmd
