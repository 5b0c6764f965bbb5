#pragma once
// The real dialog from the active layout, pointed at a scratch folder, with a
// manual clock, the in-memory logger behind its port access and scripted boxes.

#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/qt/updater_dialog.h"
#include "line_timing.h"
#include "link/clock.h"
#include "scripted_boxes.h"
#include "sim/logger_model.h"
#include "update/update_command.h"

namespace qmd::test {

// The box buttons of the built-in Japanese texts: Qt's own Japanese words
// (qtbase_ja), with their access keys, as a Japanese desktop shows them.
inline const QString kYes = QStringLiteral("はい(&Y)");
inline const QString kNo = QStringLiteral("いいえ(&N)");
inline const QString kOk = QStringLiteral("OK");

class DialogTest : public ::testing::Test {
 protected:
  DialogTest();

  // Makes the resource library at `path` the active source, for a whole suite.
  static void UseLibrary(const char* path);

  // Builds the dialog from the active layout; fails the test when there is none.
  // Boxes go to `boxes` unless another presenter is given.
  UpdaterDialog& MakeDialog(std::unique_ptr<BoxPresenter> presenter = nullptr);
  // As above, reading from `programDir` (nothing: the executable's folder).
  UpdaterDialog& MakeDialog(std::optional<std::string> programDir,
                            std::unique_ptr<BoxPresenter> presenter = nullptr);

  void WriteFile(const std::string& name, const std::string& bytes) const;
  std::string ReadFile(const std::string& name) const;
  void WriteControlFile(const std::string& title = "QMD-318 Updater",
                        const std::string& version = "Ver 2.10");
  // The raw firmware the control file names, as fw.bin.
  void WriteFirmware();
  // The logger's flash holds the firmware file's bytes where the blocks go.
  bool FlashHoldsImage() const;

  QPushButton* UpdateButton() const;
  QPushButton* CloseButton() const;
  QProgressBar* ProgressBar() const;
  QLabel* StatusLine() const;
  QLabel* VersionLabel() const;
  QString Text(std::uint16_t number) const;

  QTemporaryDir dir;
  // The dialog's history: in the scratch folder, never the user's own.
  std::string historyFile;
  // The keys the dialog trusts, and its floor if not the history's.
  PackageTrust trust = MachineTrust();
  ManualClock clock;
  LoggerModel logger;
  UpdaterState state;
  std::string firmware;  // fw.bin's bytes, once written
  std::vector<LineEvent> line;  // every call on the logger's port, timed
  ScriptedBoxes* boxes = nullptr;  // owned by the dialog
  std::unique_ptr<UpdaterDialog> dialog;
};

// Calls the dialog's timer handler at given block counts during an update,
// the way timer 1234 would if it fell due then, and notes what it saw.
class ProgressSampler {
 public:
  struct Sample {
    int blocksDone = 0;
    int position = 0;
    bool updateEnabled = true;
    bool closeEnabled = true;
    bool timerActive = false;
    int timerInterval = 0;
  };
  ProgressSampler(UpdaterDialog& dialog, const UpdaterState& state, std::vector<int> atBlocks);

  // Runs `action` at the first dispatch that sees `blocksDone`.
  void At(int blocksDone, std::function<void()> action);
  const std::vector<Sample>& samples() const { return samples_; }

 private:
  void Poll();

  UpdaterDialog& dialog_;
  const UpdaterState& state_;
  std::vector<int> atBlocks_;
  std::vector<std::pair<int, std::function<void()>>> actions_;
  std::vector<Sample> samples_;
  QTimer poll_;
};

}  // namespace qmd::test
