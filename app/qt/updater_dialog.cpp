#include "app/qt/updater_dialog.h"

#include <QCoreApplication>
#include <algorithm>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "app/qt/resource_images.h"
#include "resources/catalogue.h"
#include "resources/resource_source.h"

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
    : behaviour_(*this, state,
                 DialogBehaviourOptions{options.clock, std::move(options.programDir),
                                        std::move(options.makePortAccess), std::move(options.trust),
                                        std::move(options.historyPath)}),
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
    connect(updateButton_, &QPushButton::clicked, this, [this] { behaviour_.OnUpdateClicked(); });
  }
  if (closeButton_) {
    connect(closeButton_, &QPushButton::clicked, this, &UpdaterDialog::OnCloseClicked);
  }

  progressTimer_.setParent(this);
  progressTimer_.setObjectName(QStringLiteral("timer_1234"));
  connect(&progressTimer_, &QTimer::timeout, this, [this] { behaviour_.OnTimer(kProgressTimerId); });
}

UpdaterDialog::~UpdaterDialog() = default;

void UpdaterDialog::setVisible(bool visible) {
  if (visible && !initialised_) {
    initialised_ = true;
    setWindowIcon(appIcon_);
    initialising_ = true;
    behaviour_.OnInitDialog();
    initialising_ = false;
    if (updateButton_) updateButton_->setFocus(Qt::OtherFocusReason);
  }
  QDialog::setVisible(visible);
}

void UpdaterDialog::reject() { behaviour_.OnCloseRequest(DialogEnd::Cancel); }

void UpdaterDialog::EndDialog(DialogEnd end) {
  const int result = end == DialogEnd::Ok ? QDialog::Accepted : QDialog::Rejected;
  // Asked while the dialog is still being shown (a stop during the start's
  // box): ending now would be undone by the show that follows, and exec()
  // would wait for an end that already happened. End from its loop instead.
  if (initialising_) {
    QMetaObject::invokeMethod(this, [this, result] { done(result); }, Qt::QueuedConnection);
    return;
  }
  done(result);
}

void UpdaterDialog::CloseOpenBoxes() {
  // Those that do not wait first, each answered as its No (or OK) would.
  while (!waitingBoxes_.empty()) {
    QMessageBox* box = waitingBoxes_.back().box.get();
    const bool yesNo = box->button(QMessageBox::No) != nullptr;
    AnswerWaitingBox(box, yesNo ? BoxAnswer::No : BoxAnswer::Ok);
  }
  for (QMessageBox* box : openBoxes_) box->close();
}

void UpdaterDialog::ShowBoxWithoutWaiting(std::string_view text, std::string_view caption,
                                          BoxIcon icon, BoxButtons buttons,
                                          std::function<void(BoxAnswer)> answered) {
  auto box = std::make_unique<QMessageBox>(ToQtIcon(icon), ToQString(caption), ToQString(text),
                                           QMessageBox::NoButton, this);
  box->setTextFormat(Qt::PlainText);
  QMessageBox* shown = box.get();
  if (buttons == BoxButtons::Ok) {
    box->addButton(QMessageBox::Ok);
  } else {
    box->addButton(QMessageBox::Yes);
    // Enter on a box that came up unasked must not answer Yes.
    box->setDefaultButton(box->addButton(QMessageBox::No));
  }
  connect(shown, &QMessageBox::finished, this, [this, shown] {
    const QAbstractButton* clicked = shown->clickedButton();
    const bool yes = clicked != nullptr && clicked == shown->button(QMessageBox::Yes);
    AnswerWaitingBox(shown, yes ? BoxAnswer::Yes
                                : shown->button(QMessageBox::No) ? BoxAnswer::No : BoxAnswer::Ok);
  });
  waitingBoxes_.push_back({std::move(box), std::move(answered)});
  boxes_->PresentWithoutWaiting(*shown);
}

// Forgets the box before its answer is acted on (which may show another
// one, or end the dialog); the box itself goes once its signal has returned.
void UpdaterDialog::AnswerWaitingBox(QMessageBox* box, BoxAnswer answer) {
  const auto it = std::find_if(waitingBoxes_.begin(), waitingBoxes_.end(),
                               [box](const WaitingBox& waiting) { return waiting.box.get() == box; });
  if (it == waitingBoxes_.end()) return;
  WaitingBox waiting = std::move(*it);
  waitingBoxes_.erase(it);
  QObject::disconnect(box, &QMessageBox::finished, this, nullptr);
  box->hide();
  box->deleteLater();
  static_cast<void>(waiting.box.release());  // deleteLater owns it now
  if (waiting.answered) waiting.answered(answer);
}

std::string UpdaterDialog::ApplicationName() const {
  return QCoreApplication::applicationName().toStdString();
}

BoxAnswer UpdaterDialog::ShowBox(std::string_view text, std::string_view caption, BoxIcon icon,
                                 BoxButtons buttons) {
  QMessageBox box(ToQtIcon(icon), ToQString(caption), ToQString(text), QMessageBox::NoButton,
                  this);
  openBoxes_.push_back(&box);
  struct Forget {
    std::vector<QMessageBox*>& open;
    ~Forget() { open.pop_back(); }
  } forget{openBoxes_};
  // Caption and texts may come from the control file: never read them as markup.
  box.setTextFormat(Qt::PlainText);
  // The buttons' words are Qt's, in the texts' language (BoxLanguage).
  if (buttons == BoxButtons::Ok) {
    box.addButton(QMessageBox::Ok);
    boxes_->Present(box);
    return BoxAnswer::Ok;
  }
  QPushButton* yes = box.addButton(QMessageBox::Yes);
  box.addButton(QMessageBox::No);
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
