/*
 * Builds the real Qt dialog for tests from the active resource layout and wires it to a scratch
 * folder, a manual clock, an in-memory logger and scripted boxes. It also writes the control file
 * and firmware that an update reads, and finds widgets by their "control_<id>" object names.
 * ProgressSampler polls on a zero-interval Qt timer whenever the event loop runs. At chosen block
 * counts it calls the dialog's timer handler, records the bar, the buttons and timer 1234, and
 * then runs at most one queued action per poll.
 */
#include "dialog_fixture.h"

#include <QTimer>
#include <algorithm>
#include <fstream>
#include <iterator>

#include "app/qt/dialog_layout.h"
#include "base/paths.h"
#include "device/device_commands.h"
#include "device/frame.h"
#include "resources/catalogue.h"
#include "resources/resource_source.h"
#include "memory_port_access.h"
#include "resources/resource_source.h"
#include "update/control_settings.h"

namespace qmd::test {

void DialogTest::UseLibrary(const char* path) {
  ResourceLibrary library = LoadResourceLibrary(path);
  // On failure the assertion returns before SetActiveResources, so the previously active source
  // stays in place.
  ASSERT_NE(library.source, nullptr) << library.problem;
  SetActiveResources(std::move(library.source));
}

DialogTest::DialogTest() : historyFile(JoinPath(dir.path().toStdString(), "history.db")) {
  EXPECT_TRUE(dir.isValid());
}

UpdaterDialog& DialogTest::MakeDialog(std::unique_ptr<BoxPresenter> presenter) {
  return MakeDialog(dir.path().toStdString(), std::move(presenter));
}

UpdaterDialog& DialogTest::MakeDialog(std::optional<std::string> programDir,
                                      std::unique_ptr<BoxPresenter> presenter) {
  auto layout = LoadDialogLayout(ActiveResources());
  EXPECT_TRUE(layout.has_value());
  // An empty top-level widget lets construction go on after the failed expectation above, so later
  // steps fail on their own checks rather than on a missing layout.
  if (!layout) layout = DialogLayout{std::make_unique<QWidget>(), Qt::Window};
  if (!presenter) {
    auto scripted = std::make_unique<ScriptedBoxes>();
    // The dialog owns the presenter after the move, so this raw pointer is valid only while that
    // dialog lives. When a caller passes its own presenter, boxes keeps whatever it held before.
    boxes = scripted.get();
    presenter = std::move(scripted);
  }
  UpdaterDialogOptions options;
  options.clock = &clock;
  options.programDir = std::move(programDir);
  // Every port access the dialog creates shares the fixture's logger, clock and line record, so
  // port events from successive link sessions pile up in one list.
  options.makePortAccess = [this](LinkServices services) {
    return std::make_unique<MemoryPortAccess>(logger, clock, std::move(services), &line);
  };
  options.boxes = std::move(presenter);
  options.historyPath = historyFile;
  options.trust = trust;
  // Assigning here destroys any earlier dialog and the presenter it owned.
  dialog = std::make_unique<UpdaterDialog>(std::move(*layout), state, std::move(options));
  return *dialog;
}

void DialogTest::WriteFile(const std::string& name, const std::string& bytes) const {
  std::ofstream(JoinPath(dir.path().toStdString(), name), std::ios::binary) << bytes;
}

std::string DialogTest::ReadFile(const std::string& name) const {
  std::ifstream file(JoinPath(dir.path().toStdString(), name), std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void DialogTest::WriteControlFile(const std::string& title, const std::string& version) {
  WriteFile(kControlFileName, "#TT " + title + "\r\n#PV " + version +
                                  "\r\n#FK BIN\r\n#FN fw.bin\r\n#LG update.log\r\n");
}

void DialogTest::WriteFirmware() {
  // The 0x18000 bytes (98304) vary with position, for example byte 0 is 0xA5 and byte 1 is 0xA2.
  // The i>>10 term changes every 1024 bytes, so a block written to the wrong place does not match.
  firmware.assign(0x18000, '\0');
  for (std::size_t i = 0; i < firmware.size(); ++i) {
    firmware[i] = static_cast<char>((i * 7) ^ (i >> 10) ^ 0xA5);
  }
  WriteFile("fw.bin", firmware);
}

bool DialogTest::FlashHoldsImage() const {
  // Blocks 1 to 60 hold the Bin file's bytes 0x9000 to 0x17FFF.
  const auto flash = logger.Flash();
  // The range is 0xF000 bytes, 1024 for each of the 60 blocks. The flash must be at least 0x18000
  // bytes long, and each char is compared as unsigned.
  return std::equal(firmware.begin() + 0x9000, firmware.begin() + 0x18000, flash.begin() + 0x9000,
                    [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

QPushButton* DialogTest::UpdateButton() const {
  return dialog->findChild<QPushButton*>(QStringLiteral("control_1000"));
}
QPushButton* DialogTest::CloseButton() const {
  return dialog->findChild<QPushButton*>(QStringLiteral("control_1"));
}
QProgressBar* DialogTest::ProgressBar() const {
  return dialog->findChild<QProgressBar*>(QStringLiteral("control_1001"));
}
QLabel* DialogTest::StatusLine() const {
  return dialog->findChild<QLabel*>(QStringLiteral("control_1002"));
}
QLabel* DialogTest::VersionLabel() const {
  return dialog->findChild<QLabel*>(QStringLiteral("control_1003"));
}
QString DialogTest::Text(std::uint16_t number) const {
  return QString::fromStdString(LoadText(number));
}

ProgressSampler::ProgressSampler(UpdaterDialog& dialog, const UpdaterState& state,
                                 std::vector<int> atBlocks)
    : dialog_(dialog), state_(state), atBlocks_(std::move(atBlocks)) {
  poll_.setInterval(0);
  QObject::connect(&poll_, &QTimer::timeout, [this] { Poll(); });
  poll_.start();
}

void ProgressSampler::At(int blocksDone, std::function<void()> action) {
  actions_.emplace_back(blocksDone, std::move(action));
}

void ProgressSampler::Poll() {
  const int done = state_.blocksDone;
  // Nothing is sampled or run while no update is in progress, even if the count matches.
  if (dialog_.updateInProgress() == 0) return;
  // Each listed count is erased once it is sampled, so it is sampled at most once.
  if (const auto at = std::find(atBlocks_.begin(), atBlocks_.end(), done); at != atBlocks_.end()) {
    atBlocks_.erase(at);
    dialog_.OnTimer(kProgressTimerId);
    // With no timer found, the sample records it as inactive with interval 0.
    const auto* timer = dialog_.findChild<QTimer*>(QStringLiteral("timer_1234"));
    samples_.push_back({done,
                        dialog_.findChild<QProgressBar*>(QStringLiteral("control_1001"))->value(),
                        dialog_.findChild<QPushButton*>(QStringLiteral("control_1000"))->isEnabled(),
                        dialog_.findChild<QPushButton*>(QStringLiteral("control_1"))->isEnabled(),
                        timer && timer->isActive(), timer ? timer->interval() : 0});
  }
  // The break is required because erase invalidates the iterator. A second action for the same
  // count runs only if a later poll still sees that count.
  for (auto it = actions_.begin(); it != actions_.end(); ++it) {
    if (it->first == done) {
      auto action = std::move(it->second);
      actions_.erase(it);
      action();
      break;
    }
  }
}

}  // namespace qmd::test
