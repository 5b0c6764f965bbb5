// Whole updates through the real dialog: the Update button runs the command
// against the in-memory logger on a manual clock.
#include <QEvent>
#include <QTest>
#include <csignal>
#include <filesystem>

#include "app/qt/stop_signals.h"
#include "base/paths.h"

#include "dialog_fixture.h"
#include "file_size_limit.h"
#include "history/history_db.h"
#include "link/serial_port.h"
#include "resources/catalogue.h"
#include "scratch_dir.h"
#include "signing/digest.h"
#include "signing/manifest.h"
#include "signing/minisign.h"
#include "signing/trusted_keys.h"
#include "tests/signing/minisign_signer.h"

namespace qmd::test {
namespace {

class UpdateTest : public DialogTest {
 protected:
  void SetUp() override {
    WriteControlFile("QMD-318 Updater");
    WriteFirmware();
    MakeDialog();
    dialog->show();
  }

  // Runs the dialog modally and clicks Update inside it, as a user would.
  int ClickUpdateInModalRun() {
    QTimer::singleShot(0, dialog.get(), [this] { QTest::mouseClick(UpdateButton(), Qt::LeftButton); });
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, dialog.get(), [this] { dialog->done(-9); });
    watchdog.start(60000);
    return dialog->exec();
  }

  QStringList BoxTexts() const {
    QStringList texts;
    for (const SeenBox& box : boxes->seen()) texts << box.text;
    return texts;
  }
};

TEST_F(UpdateTest, WholeUpdateMovesProgressByTimerAndReportsSuccess) {
  ProgressSampler sampler(*dialog, state, {0, 30, 59});
  boxes->Answer(kYes);  // 1008: the recorded data will be erased
  boxes->Answer(kOk, [this] {
    EXPECT_EQ(dialog->updateInProgress(), 0);
    EXPECT_TRUE(UpdateButton()->isEnabled());
    EXPECT_EQ(StatusLine()->text(), Text(msg::kUpdateSucceeded));
    // The file follows the log line by line: it already tells the end.
    EXPECT_TRUE(ReadFile("update.log").ends_with("\r\nUpdate completed.\r\n"));
  });

  QTest::mouseClick(UpdateButton(), Qt::LeftButton);

  EXPECT_EQ(BoxTexts(), (QStringList{Text(msg::kConfirmErase), Text(msg::kUpdateSucceeded)}));
  EXPECT_EQ(boxes->seen()[0].icon, QMessageBox::Information);
  EXPECT_EQ(boxes->seen()[0].buttons, (QStringList{kYes, kNo}));
  EXPECT_EQ(boxes->seen()[0].caption, QStringLiteral("QMD-318 Updater"));
  EXPECT_EQ(boxes->seen()[1].icon, QMessageBox::Information);
  EXPECT_EQ(boxes->unanswered(), 0u);

  // Block 0 is seen before the block loop, while blocksTotal is still 0.
  ASSERT_EQ(sampler.samples().size(), 3u);
  for (const auto& sample : sampler.samples()) {
    SCOPED_TRACE(sample.blocksDone);
    EXPECT_FALSE(sample.updateEnabled);
    EXPECT_FALSE(sample.closeEnabled);
    EXPECT_TRUE(sample.timerActive);
    EXPECT_EQ(sample.timerInterval, 2000);
  }
  EXPECT_EQ(sampler.samples()[0].position, 0);
  EXPECT_EQ(sampler.samples()[1].position, 50);
  EXPECT_EQ(sampler.samples()[2].position, 98);

  EXPECT_EQ(ProgressBar()->value(), 100);
  EXPECT_EQ(StatusLine()->text(), Text(msg::kUpdateSucceeded));
  EXPECT_TRUE(UpdateButton()->isEnabled());
  EXPECT_TRUE(CloseButton()->isEnabled());
  EXPECT_FALSE(dialog->findChild<QTimer*>(QStringLiteral("timer_1234"))->isActive());
  EXPECT_EQ(dialog->updateInProgress(), 0);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(logger.Blocks().size(), 60u);
  EXPECT_TRUE(FlashHoldsImage());
  const std::string log = ReadFile("update.log");
  EXPECT_TRUE(log.starts_with("Update Start\r\n"));
  EXPECT_TRUE(log.ends_with("Update completed.\r\n"));
}

// Escape at block 10 and the window's close at block 20: box 1015 comes up
// without holding up the writes (every pause keeps its length, the blocks go
// on) and its default button is No. Answered No after ten seconds of the
// clock, the update goes on; answered Yes, no block begins after it, 1016
// comes up the same way, and the dialog ends once the command has returned
// and 1016 is answered.
TEST_F(UpdateTest, CloseQuestionNeverHoldsUpTheWrites) {
  std::vector<std::string> events;
  QObject::connect(dialog.get(), &QDialog::finished, [&] { events.push_back("finished"); });
  boxes->Answer(kYes);  // 1008

  std::uint64_t askedAt = 0;
  std::size_t blocksAtYes = 0;
  QTimer answer;  // answers the question once ten seconds of the clock have gone
  answer.setInterval(0);
  const auto askAt = [&](int block, const std::function<void()>& close, const QString& reply) {
    auto sampler = std::make_unique<ProgressSampler>(*dialog, state, std::vector<int>{});
    sampler->At(block, [&, close, reply] {
      close();
      ASSERT_NE(boxes->Waiting(), nullptr);
      askedAt = clock.NowMs();
      QObject::disconnect(&answer, nullptr, nullptr, nullptr);
      QObject::connect(&answer, &QTimer::timeout, [&, reply] {
        if (clock.NowMs() < askedAt + 10'000 || boxes->Waiting() == nullptr) return;
        answer.stop();
        if (reply == kYes) blocksAtYes = logger.Blocks().size();
        events.push_back("1015 " + reply.toStdString() + " at " + std::to_string(state.blocksDone));
        ScriptedBoxes::Click(*boxes->Waiting(), reply);
      });
      answer.start();
    });
    return sampler;
  };
  const auto escapeAt10 = askAt(10, [this] { QTest::keyClick(dialog.get(), Qt::Key_Escape); }, kNo);
  const auto closeAt30 = askAt(30, [this] { dialog->close(); }, kYes);

  // Once the update is over, 1016 is still up and the dialog waits for it.
  QTimer acknowledge;
  acknowledge.setInterval(0);
  QObject::connect(&acknowledge, &QTimer::timeout, [&] {
    if (dialog->updateInProgress() != 0 || events.size() < 2) return;
    acknowledge.stop();
    EXPECT_TRUE(dialog->isVisible());
    ASSERT_NE(boxes->Waiting(), nullptr);
    EXPECT_EQ(boxes->Waiting()->text(), Text(msg::kUpdateAgain));
    events.push_back("1016 OK");
    ScriptedBoxes::Click(*boxes->Waiting(), kOk);
  });
  acknowledge.start();

  EXPECT_EQ(ClickUpdateInModalRun(), QDialog::Rejected);
  ASSERT_EQ(events.size(), 4u);
  EXPECT_TRUE(events[0].starts_with("1015 " + kNo.toStdString())) << events[0];
  EXPECT_TRUE(events[1].starts_with("1015 " + kYes.toStdString())) << events[1];
  EXPECT_EQ(events[2], "1016 OK");
  EXPECT_EQ(events[3], "finished");
  EXPECT_FALSE(dialog->isVisible());

  ASSERT_EQ(boxes->seen().size(), 4u);
  EXPECT_EQ(BoxTexts(), (QStringList{Text(msg::kConfirmErase), Text(msg::kConfirmQuit),
                                     Text(msg::kConfirmQuit), Text(msg::kUpdateAgain)}));
  for (std::size_t i : {1u, 2u, 3u}) {
    SCOPED_TRACE(i);
    EXPECT_EQ(boxes->seen()[i].caption, QStringLiteral("qmd318-updater"));
    EXPECT_EQ(boxes->seen()[i].icon, QMessageBox::Warning);
  }
  EXPECT_EQ(boxes->seen()[1].buttons, (QStringList{kYes, kNo}));
  EXPECT_EQ(boxes->seen()[1].defaultButton, kNo);
  EXPECT_EQ(boxes->seen()[3].buttons, QStringList{kOk});
  EXPECT_TRUE(TimingFaults(line).empty()) << TimingFaults(line).front();
  EXPECT_GE(logger.Blocks().size(), blocksAtYes);
  EXPECT_LE(logger.Blocks().size(), blocksAtYes + 1);
  EXPECT_GT(blocksAtYes, 35u);
  EXPECT_EQ(StatusLine()->text(), Text(msg::kUpdateFailed));
  EXPECT_TRUE(ReadFile("update.log").ends_with("Update stopped by the user.\r\nUpdate unsuccessful.\r\n"));
}

class StopSignalTest : public UpdateTest, public ::testing::WithParamInterface<int> {};

// The system's request to end, at block 20: the block under way is finished,
// the next one is not begun, no box waits for an answer, the log is written
// and then the dialog ends.
TEST_P(StopSignalTest, AtBlock20StopsAtTheNextBlockAndEndsOnceTheLogIsWritten) {
  StopSignals stopSignals;
  QObject::connect(&stopSignals, &StopSignals::received, dialog.get(), &UpdaterDialog::OnStopRequest);
  ProgressSampler sampler(*dialog, state, {});
  boxes->Answer(kYes);  // 1008
  sampler.At(20, [] { std::raise(GetParam()); });

  EXPECT_EQ(ClickUpdateInModalRun(), QDialog::Rejected);

  EXPECT_EQ(BoxTexts(), QStringList{Text(msg::kConfirmErase)});
  EXPECT_EQ(logger.Blocks().size(), 20u);
  EXPECT_EQ(StatusLine()->text(), Text(msg::kUpdateFailed));
  EXPECT_EQ(dialog->updateInProgress(), 0);
  EXPECT_FALSE(dialog->isVisible());
  const std::string log = ReadFile("update.log");
  EXPECT_TRUE(log.starts_with("Update Start\r\n"));
  EXPECT_TRUE(log.ends_with("Sb_WriteFlash: 29(13000) OK.\r\n"
                            "Sb_WriteFlash: Break Command Send Error.\r\n"
                            "Update stopped by the user.\r\n"
                            "Update unsuccessful.\r\n"))
      << log;
}

INSTANTIATE_TEST_SUITE_P(Dialog, StopSignalTest, ::testing::Values(SIGTERM, SIGINT),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

// The terminal that started the dialog goes away during the blocks: the
// dialog does not use it, and the update runs to its end. Idle again, a
// hang-up ends the dialog as before.
TEST_F(UpdateTest, HangUpDuringTheBlocksLeavesTheUpdateRunning) {
  StopSignals stopSignals;
  QObject::connect(&stopSignals, &StopSignals::received, dialog.get(), &UpdaterDialog::OnStopRequest);
  stopSignals.IgnoreHangUpWhile([this] { return dialog->updateInProgress() != 0; });
  ProgressSampler sampler(*dialog, state, {});
  sampler.At(20, [] { std::raise(SIGHUP); });
  sampler.At(40, [] { std::raise(SIGHUP); });
  boxes->Answer(kYes);  // 1008
  boxes->Answer(kOk);   // 1005

  QTest::mouseClick(UpdateButton(), Qt::LeftButton);

  EXPECT_EQ(BoxTexts(), (QStringList{Text(msg::kConfirmErase), Text(msg::kUpdateSucceeded)}));
  EXPECT_EQ(logger.Blocks().size(), 60u);
  EXPECT_TRUE(FlashHoldsImage());
  EXPECT_TRUE(ReadFile("update.log").ends_with("Update completed.\r\n"));
  EXPECT_TRUE(dialog->isVisible());

  std::raise(SIGHUP);
  QCoreApplication::processEvents();
  EXPECT_FALSE(dialog->isVisible());
}

// Each box runs its own modal loop, and the signal comes while it is up.
class SignalWhileBoxIsUp final : public BoxPresenter {
 public:
  void Present(QMessageBox& box) override {
    shown << box.text();
    QTimer::singleShot(0, &box, [] { std::raise(SIGTERM); });
    box.exec();
  }
  QStringList shown;
};

TEST_F(DialogTest, StopSignalClosesTheOpenBoxAsNo) {
  WriteControlFile("QMD-318 Updater");
  WriteFirmware();
  auto presenter = std::make_unique<SignalWhileBoxIsUp>();
  SignalWhileBoxIsUp& seen = *presenter;
  MakeDialog(std::move(presenter));
  StopSignals stopSignals;
  QObject::connect(&stopSignals, &StopSignals::received, dialog.get(), &UpdaterDialog::OnStopRequest);
  dialog->show();
  QTimer::singleShot(0, dialog.get(), [this] { QTest::mouseClick(UpdateButton(), Qt::LeftButton); });

  EXPECT_EQ(dialog->exec(), QDialog::Rejected);
  // 1008 answered No by the stop: nothing erased, and no box after it.
  EXPECT_EQ(seen.shown, QStringList{Text(msg::kConfirmErase)});
  EXPECT_TRUE(logger.Blocks().empty());
  EXPECT_EQ(ReadFile("update.log"),
            "Update Start\r\nUpdate stopped by the user.\r\nUpdate unsuccessful.\r\n");
}

// The stop while the start's own box (1001: no control file) is up: the box
// goes and the dialog ends instead of opening.
TEST_F(DialogTest, StopSignalDuringTheStartBoxEndsTheDialog) {
  auto presenter = std::make_unique<SignalWhileBoxIsUp>();
  SignalWhileBoxIsUp& seen = *presenter;
  MakeDialog(std::move(presenter));
  StopSignals stopSignals;
  QObject::connect(&stopSignals, &StopSignals::received, dialog.get(), &UpdaterDialog::OnStopRequest);
  QTimer watchdog;
  watchdog.setSingleShot(true);
  QObject::connect(&watchdog, &QTimer::timeout, dialog.get(), [this] { dialog->done(-9); });
  watchdog.start(20000);

  EXPECT_EQ(dialog->exec(), QDialog::Rejected);
  EXPECT_EQ(seen.shown, QStringList{Text(msg::kControlFileFaulty)});
  EXPECT_FALSE(dialog->isVisible());
}

TEST_F(UpdateTest, StopSignalWhenIdleEndsAtOnce) {
  StopSignals stopSignals;
  QObject::connect(&stopSignals, &StopSignals::received, dialog.get(), &UpdaterDialog::OnStopRequest);
  QTimer::singleShot(0, dialog.get(), [] { std::raise(SIGTERM); });
  QTimer watchdog;
  watchdog.setSingleShot(true);
  QObject::connect(&watchdog, &QTimer::timeout, dialog.get(), [this] { dialog->done(-9); });
  watchdog.start(60000);

  EXPECT_EQ(dialog->exec(), QDialog::Rejected);
  EXPECT_TRUE(boxes->seen().empty());
  EXPECT_FALSE(std::filesystem::exists(dir.filePath("update.log").toStdString()));
}

TEST_F(UpdateTest, CloseButtonAfterUpdateEndsAtOnce) {
  boxes->Answer(kYes);
  boxes->Answer(kOk);
  QTest::mouseClick(UpdateButton(), Qt::LeftButton);
  ASSERT_EQ(boxes->seen().size(), 2u);

  QTest::mouseClick(CloseButton(), Qt::LeftButton);
  EXPECT_EQ(boxes->seen().size(), 2u);
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
}

// A file size limit stands in for a full disk: the log's writes past it fail.
TEST_F(UpdateTest, LogFileThatCannotBeWrittenIsReported) {
  boxes->Answer(kYes);
  boxes->Answer(kOk);
  boxes->Answer(kOk);

  {
    const test::ScopedFileSizeLimit full(20);
    QTest::mouseClick(UpdateButton(), Qt::LeftButton);
  }

  ASSERT_EQ(boxes->seen().size(), 3u);
  const SeenBox& box = boxes->seen()[2];
  EXPECT_EQ(box.text, QStringLiteral("ログファイル「%1」を最後まで書き込めませんでした。")
                          .arg(dir.filePath("update.log")));
  EXPECT_EQ(box.buttons, QStringList{kOk});
  EXPECT_EQ(box.caption, QStringLiteral("QMD-318 Updater"));
  EXPECT_EQ(box.icon, QMessageBox::Warning);
  EXPECT_EQ(StatusLine()->text(), Text(msg::kUpdateSucceeded));
}

TEST_F(UpdateTest, RefusedEraseLeavesFailureInStatusLine) {
  boxes->Answer(kNo);  // 1008
  QTest::mouseClick(UpdateButton(), Qt::LeftButton);

  EXPECT_EQ(BoxTexts(), QStringList{Text(msg::kConfirmErase)});
  EXPECT_EQ(StatusLine()->text(), Text(msg::kUpdateFailed));
  EXPECT_TRUE(UpdateButton()->isEnabled());
  EXPECT_TRUE(CloseButton()->isEnabled());
  EXPECT_TRUE(logger.Blocks().empty());
  EXPECT_TRUE(ReadFile("update.log").ends_with("Update unsuccessful.\r\n"));
}

// Counts the paints a widget receives.
class PaintCounter : public QObject {
 public:
  explicit PaintCounter(QWidget& widget) { widget.installEventFilter(this); }
  int paints() const { return paints_; }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints_;
    return false;
  }

 private:
  int paints_ = 0;
};

// A tick of one block moves the bar by about 1 %, narrower than the style's
// chunk; it must still be painted before the handler returns.
TEST_F(UpdateTest, EveryTimerStepIsPaintedAtOnce) {
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
  state.blocksTotal = 60;
  state.blocksDone = 30;
  dialog->OnTimer(1234);
  dialog->DispatchPendingEvents();
  ASSERT_EQ(ProgressBar()->value(), 50);

  PaintCounter counter(*ProgressBar());
  // Blocks done of 60 as whole per cent, rounded down.
  for (const auto& [done, percent] : {std::pair{31, 51}, std::pair{32, 53}, std::pair{33, 55}}) {
    SCOPED_TRACE(done);
    const int before = counter.paints();
    state.blocksDone = done;
    dialog->OnTimer(1234);
    EXPECT_EQ(ProgressBar()->value(), percent);
    EXPECT_GT(counter.paints(), before);
  }
}

// Every update the dialog runs leaves its row in the user's history, begun
// as the port opened and ended as the update ended, with the block it reached.
enum class Ending { Completed, Declined, SystemStopAt20 };

struct HistoryCase {
  Ending ending;
  const char* name;
  const char* result;
  const char* reason;
  int blocks;
};

void PrintTo(const HistoryCase& c, std::ostream* out) { *out << c.name; }

class HistoryTest : public UpdateTest, public ::testing::WithParamInterface<HistoryCase> {};

TEST_P(HistoryTest, UpdateLeavesOneRowEndedAsItEnded) {
  const HistoryCase& c = GetParam();
  StopSignals stopSignals;
  QObject::connect(&stopSignals, &StopSignals::received, dialog.get(), &UpdaterDialog::OnStopRequest);
  ProgressSampler sampler(*dialog, state, {});
  boxes->Answer(c.ending == Ending::Declined ? kNo : kYes);  // 1008
  if (c.ending == Ending::Completed) boxes->Answer(kOk);    // 1005
  if (c.ending == Ending::SystemStopAt20) sampler.At(20, [] { std::raise(SIGTERM); });

  // A stop ends the dialog; otherwise it stays up once the update is over.
  if (c.ending == Ending::SystemStopAt20) {
    ClickUpdateInModalRun();
  } else {
    QTest::mouseClick(UpdateButton(), Qt::LeftButton);
  }

  std::string error, warning;
  const auto db = history::HistoryDb::Open(historyFile, error, warning);
  ASSERT_NE(db, nullptr) << error;
  const std::vector<history::Entry> rows = db->Find({});
  ASSERT_EQ(rows.size(), 1u);
  const history::Entry& row = rows[0];
  EXPECT_EQ(row.result, c.result);
  EXPECT_EQ(row.reason, c.reason);
  EXPECT_EQ(row.blocks, c.blocks);
  EXPECT_EQ(static_cast<std::size_t>(row.blocks), logger.Blocks().size());
  EXPECT_TRUE(row.endMs.has_value());
  EXPECT_EQ(row.port, 7);
  EXPECT_EQ(row.device, PortDevicePath(7));
  EXPECT_EQ(row.versionLabel, "Ver 2.10");
  EXPECT_EQ(row.firmwareFile, "fw.bin");
  if (c.ending == Ending::Completed) {
    EXPECT_EQ(row.crc32.size(), 8u);
  }
  // Nothing about the history reaches the log when it is kept.
  EXPECT_EQ(ReadFile("update.log").find("History"), std::string::npos);
  bool readable = false;
  EXPECT_FALSE(db->FirstBrokenRow(readable));
  EXPECT_TRUE(readable);
}

INSTANTIATE_TEST_SUITE_P(
    Dialog, HistoryTest,
    ::testing::Values(HistoryCase{Ending::Completed, "Completed", "completed", "", 60},
                      HistoryCase{Ending::Declined, "Declined", "failed", "declined", 0},
                      HistoryCase{Ending::SystemStopAt20, "SystemStopAt20", "stopped",
                                  "stopped_while_writing", 20}),
    [](const auto& info) { return std::string(info.param.name); });

// The row is kept current while the blocks are written: a dialog killed at
// block 30 leaves a row that reads as interrupted there.
TEST_F(UpdateTest, HistoryRowFollowsTheBlocks) {
  ProgressSampler sampler(*dialog, state, {});
  std::optional<history::Entry> at30;
  sampler.At(30, [&] {
    std::string error, warning;
    const auto db = history::HistoryDb::Open(historyFile, error, warning);
    ASSERT_NE(db, nullptr) << error;
    const std::vector<history::Entry> rows = db->Find({});
    ASSERT_EQ(rows.size(), 1u);
    at30 = rows[0];
  });
  boxes->Answer(kYes);  // 1008
  boxes->Answer(kOk);   // 1005

  QTest::mouseClick(UpdateButton(), Qt::LeftButton);

  ASSERT_TRUE(at30.has_value());
  EXPECT_EQ(at30->result, "running");
  EXPECT_EQ(at30->blocks, 30);
  EXPECT_FALSE(at30->endMs.has_value());
}

// A signed package's sequence is kept as the machine's floor: once 12 is
// installed, 11 from the same folder is refused before the logger hears
// anything, with the box that says so, and the history's row of the first
// names its key and sequence.
TEST_F(UpdateTest, HistoryKeepsTheSequenceFloor) {
  ScratchDir keys{"qmd-dialog-keys"};
  MinisignSigner signer(keys, "maker");
  std::filesystem::create_directories(keys.File("trusted"));
  std::filesystem::copy_file(signer.publicKey(), keys.File("trusted/maker.pub"));
  trust.keyFolders = {keys.File("trusted")};
  MakeDialog();
  dialog->show();
  const auto release = [&](std::uint64_t sequence) {
    const auto hashOf = [&](const std::string& name) {
      const std::string bytes = ReadFile(name);
      return Sha256Of(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    };
    PackageManifest manifest;
    manifest.versionLabel = "Ver 2.10";
    manifest.sequence = sequence;
    manifest.control = {kControlFileName, hashOf(kControlFileName)};
    manifest.firmware = {"fw.bin", hashOf("fw.bin")};
    WriteFile(kManifestFileName, WriteManifest(manifest));
    signer.Sign(JoinPath(dir.path().toStdString(), kManifestFileName), "maker release key");
  };

  release(12);
  boxes->Answer(kYes);  // 1008
  boxes->Answer(kOk);   // 1005
  QTest::mouseClick(UpdateButton(), Qt::LeftButton);
  ASSERT_EQ(BoxTexts(), (QStringList{Text(msg::kConfirmErase), Text(msg::kUpdateSucceeded)}));

  release(11);
  const std::size_t heard = logger.Commands().size();
  const std::size_t portCalls = line.size();
  boxes->Answer(kOk);
  QTest::mouseClick(UpdateButton(), Qt::LeftButton);
  ASSERT_EQ(boxes->seen().size(), 3u);
  EXPECT_EQ(boxes->seen()[2].text, Text(msg::kPackageOlder).arg(11).arg(12));
  EXPECT_EQ(logger.Commands().size(), heard);
  EXPECT_EQ(line.size(), portCalls);
  EXPECT_EQ(logger.Blocks().size(), 60u);

  std::string error, warning;
  const auto db = history::HistoryDb::Open(historyFile, error, warning);
  ASSERT_NE(db, nullptr) << error;
  const std::vector<history::Entry> rows = db->Find({});
  ASSERT_EQ(rows.size(), 1u);
  const std::string keyId = KeyIdText(LoadTrustedKeys(trust.keyFolders).at(0).key.keyId);
  EXPECT_EQ(rows[0].signature, "valid key=" + keyId + " sequence=12");
}

// A history that cannot be opened (its folder is a file) holds nothing up:
// no box, one line in the update's log, and the update runs to its end.
TEST_F(DialogTest, HistoryThatCannotBeOpenedIsOneLineOfTheLog) {
  WriteControlFile("QMD-318 Updater");
  WriteFirmware();
  WriteFile("not-a-folder", "x");
  historyFile = JoinPath(JoinPath(dir.path().toStdString(), "not-a-folder"), "history.db");
  MakeDialog();
  dialog->show();
  boxes->Answer(kYes);  // 1008
  boxes->Answer(kOk);   // 1005

  QTest::mouseClick(UpdateButton(), Qt::LeftButton);

  ASSERT_EQ(boxes->seen().size(), 2u);
  EXPECT_EQ(boxes->seen()[1].text, Text(msg::kUpdateSucceeded));
  EXPECT_TRUE(FlashHoldsImage());
  const std::string log = ReadFile("update.log");
  const std::size_t said = log.find("\r\nHistory: ");
  ASSERT_NE(said, std::string::npos) << log;
  EXPECT_EQ(log.find("History: ", said + 3), std::string::npos) << log;
  EXPECT_NE(log.find(historyFile, said), std::string::npos) << log;
  EXPECT_TRUE(log.starts_with("Update Start\r\n")) << log;
  EXPECT_TRUE(log.ends_with("Update completed.\r\n")) << log;
}

}  // namespace
}  // namespace qmd::test
