/*
 * Runs whole updates through the real sequence against the in-memory logger, looking at every way
 * one can fail and at what a success leaves behind. A parameterised table sets up one failure per
 * row through the fixture, its logger options and its port access. It then checks the boxes shown,
 * the log kept in memory and written to disk, the frames the logger accepted, and which flash
 * blocks reached it. Another table feeds cut or padded S-record files, so only a whole firmware
 * ever reaches the flash. The tests that follow trace the line's timing, the timer's progress, the
 * state seen at each box, a stop of recording, the order in which a Bin error is logged and the
 * conversion of a small Mot file.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

#include "device/frame.h"
#include "resources/catalogue.h"
#include "session_fixture.h"
#include "tests/support/firmware_files.h"
#include "tests/support/special_files.h"

namespace qmd::test {
namespace {

constexpr BoxAnswer kYes = BoxAnswer::Yes;
constexpr BoxAnswer kNo = BoxAnswer::No;
constexpr BoxAnswer kOk = BoxAnswer::Ok;

// The two questions the sequence may ask, both Information boxes with Yes and No.
const ExpectedBox kConfirmErase{msg::kConfirmErase, BoxIcon::Information, BoxButtons::YesNo};
const ExpectedBox kConfirmStop{msg::kConfirmStopRecording, BoxIcon::Information,
                               BoxButtons::YesNo};

// Ordinary errors are catalogue boxes: a warning with a single Ok.
ExpectedBox Error(std::uint16_t number) { return {number, BoxIcon::Warning, BoxButtons::Ok}; }
// The identity error is the one box whose text is built at run time, with the code in brackets. It
// asks Yes or No.
ExpectedBox IdentityError(int code) {
  return {"QMD-318 Error(" + std::to_string(code) + ")", BoxIcon::Information,
          BoxButtons::YesNo};
}

// Whole frames matched byte for byte by a WriteFault. A fault fires only on a write equal to one
// of them.
const Bytes kCheckModeRequest{0x01, 0x70, 0x00, 0x00, 0x00, 0x71, 0x00};
const Bytes kEraseRequest{0x01, 0xC5, 0x00, 0x00, 0x00, 0xC6, 0x00};

// One row per way the sequence can fail.
struct FailureRow {
  // The row's name doubles as the gtest suffix through the instantiation's name generator.
  std::string name;
  // Runs before the update, so it can rebuild the control file, change the logger's options or add
  // a fault on the line.
  std::function<void(SessionTest&, LoggerOptions&, LoggerPortAccess&)> arrange;
  std::vector<BoxAnswer> answers;
  std::vector<ExpectedBox> boxes;
  std::vector<std::string> log;         // without the overall first and last lines
  std::vector<std::uint8_t> commands;   // frames the logger accepted, in order
  int blocksDone = 0;                   // counted as written
  int lowestBlock = 0;                  // blocks 60 down to this one reached the logger; 0: none
};

void PrintTo(const FailureRow& row, std::ostream* out) { *out << row.name; }

// Appends `blocks` kCmdFlash entries, one for each block frame the logger accepted.
std::vector<std::uint8_t> ThenBlocks(std::vector<std::uint8_t> commands, int blocks) {
  commands.insert(commands.end(), static_cast<std::size_t>(blocks), kCmdFlash);
  return commands;
}

const auto kHealthy = [](SessionTest&, LoggerOptions&, LoggerPortAccess&) {};

void WriteTo(SessionTest& t, const std::string& name, const std::string& content) {
  t.WriteFile(name, content);
}

void Control(SessionTest& t, const std::string& kind, const std::string& firmwareName) {
  t.WriteControlFile(kind, firmwareName);
}

// The control file names `name`, which is made that kind of node.
void SpecialFirmware(SessionTest& t, const std::string& kind, const std::string& name,
                     Special special) {
  // The control file is written first so that the special node takes the firmware's name in the
  // package folder.
  t.WriteControlFile(kind, name);
  MakeSpecial(t.dir + "/" + name, special);
}

class SequenceFailureTest : public SessionTest,
                            public ::testing::WithParamInterface<FailureRow> {};

TEST_P(SequenceFailureTest, ReportsItAndEndsUnsuccessful) {
  const FailureRow& row = GetParam();
  // The options are passed by reference and Update rebuilds the logger from them, so changes made
  // here take effect.
  row.arrange(*this, loggerOptions, ports);
  EXPECT_EQ(Update(row.answers), kLogWritten);

  ExpectBoxes(row.boxes);
  std::vector<std::string> log = Join({{"Update Start"}, row.log, {"Update unsuccessful."}});
  // Rows write the package folder as {dir}, so the expected lines do not depend on where the
  // scratch folder lies.
  for (std::string& line : log) line = ExpandDir(line);
  EXPECT_EQ(state.updateLog.lines(), log);
  EXPECT_EQ(ReadFile("update.log"), LogFileText(log));
  EXPECT_EQ(logger.Commands(), row.commands);
  // No block after the failed one.
  EXPECT_EQ(state.blocksDone, row.blocksDone);
  std::vector<int> blocks;
  // With lowestBlock 37 this expects blocks 60 down to 37, which is 24 frames. With 0 the loop
  // never runs and no block is expected.
  for (int b = 60; row.lowestBlock > 0 && b >= row.lowestBlock; --b) blocks.push_back(b);
  EXPECT_EQ(logger.Blocks(), blocks);
  EXPECT_EQ(ui.statusText(), LoadText(msg::kUpdateFailed));
  // The bar never reaches 100 on a failed update.
  EXPECT_EQ(ui.progressPositions().back() == 100, false);
  EXPECT_EQ(updateInProgress, 0);
  EXPECT_FALSE(ports.deviceLive);
  // Teardown holds on every failure path: the flag is cleared, the line is released and the timer
  // is stopped.
  EXPECT_FALSE(ui.timerRunning());
}

std::vector<FailureRow> FailureRows() {
  // The third entry is the erase. EraseNotSent's list stops before it, because the erase frame
  // never reaches the logger.
  const std::vector<std::uint8_t> prepared{kCmdIdentify, kCmdCheckMode, kCmdFlash};
  return {
      {"IdentityOtherModelYes",
       [](SessionTest&, LoggerOptions& o, LoggerPortAccess&) { o.modelCode = {0x04, 0x67}; },
       {kYes}, {IdentityError(-2)}, {"Sb_IsConnect_QMD318: Not QMD-318."}, {kCmdIdentify}},
      // A refusal comes as a 7-byte frame: short of the 15 the identification needs.
      {"IdentityRefusedNo",
       [](SessionTest&, LoggerOptions& o, LoggerPortAccess&) { o.refuseCommand = kCmdIdentify; },
       {kNo}, {IdentityError(-1)}, {"Sb_IsConnect_QMD318: Receive Length Error.(len=7)"},
       {kCmdIdentify}},
      {"IdentityStrayByte",
       [](SessionTest&, LoggerOptions& o, LoggerPortAccess&) { o.strayByte = true; },
       {kYes}, {IdentityError(-1)}, {"Sb_IsConnect_QMD318: Receive Length Error.(len=16)"},
       {kCmdIdentify}},
      {"MotFileMissing",
       [](SessionTest& t, LoggerOptions&, LoggerPortAccess&) { Control(t, "MOT", "fw.mot"); },
       {kOk}, {Error(msg::kConversionError)},
       {"Sb_Convert_File: File Open Error({dir}/fw.mot)"}, {kCmdIdentify}},
      {"MotImageBlank",
       [](SessionTest& t, LoggerOptions&, LoggerPortAccess&) {
         Control(t, "MOT", "fw.mot");
         // Holds only a header and an end record, so no firmware byte lies in the image. It is
         // refused without a log line.
         WriteTo(t, "fw.mot", "S0030000FC\r\nS9030000FC\r\n");
       },
       {kOk}, {Error(msg::kConversionError)}, {}, {kCmdIdentify}},
      {"BinFileMissing",
       [](SessionTest& t, LoggerOptions&, LoggerPortAccess&) { Control(t, "BIN", "none.bin"); },
       {kOk}, {Error(msg::kFirmwareFileError)},
       {"Sb_Update_Exe: Firmware Bin File({dir}/none.bin) Error."}, {kCmdIdentify}},
      // An empty file would have the logger erased and filled with zeros.
      {"BinFileEmpty",
       [](SessionTest& t, LoggerOptions&, LoggerPortAccess&) { WriteTo(t, "fw.bin", ""); },
       {kOk}, {Error(msg::kFirmwareFileError)},
       {"Sb_Update_Exe: Firmware Bin File({dir}/fw.bin) Error."}, {kCmdIdentify}},
      // Only 0x9000 to 0x17FFF is ever sent: a file that puts nothing there
      // would have the logger erased and written with zeros.
      {"BinFileTenBytes",
       [](SessionTest& t, LoggerOptions&, LoggerPortAccess&) { WriteTo(t, "fw.bin", "0123456789"); },
       {kOk}, {Error(msg::kFirmwareFileError)},
       {"Sb_Update_Exe: Firmware Bin File({dir}/fw.bin) Error."}, {kCmdIdentify}},
      {"BinFileEndsBeforeTheWindow",
       [](SessionTest& t, LoggerOptions&, LoggerPortAccess&) {
         // The file ends exactly where the window starts, at 0x9000, so none of the bytes to be
         // sent exist.
         t.firmware.resize(0x9000);
         t.WriteFile("fw.bin", t.firmware);
       },
       {kOk}, {Error(msg::kFirmwareFileError)},
       {"Sb_Update_Exe: Firmware Bin File({dir}/fw.bin) Error."}, {kCmdIdentify}},
      // Linked at 0x100 and 0x18000: a whole firmware, none of it where it is sent from.
      {"MotFileOutsideTheWindow",
       [](SessionTest& t, LoggerOptions&, LoggerPortAccess&) {
         Control(t, "MOT", "fw.mot");
         WriteTo(t, "fw.mot", "S00600004844521B\r\nS1050100BEEF4C\r\nS205018000AACF\r\nS9030000FC\r\n");
       },
       {kOk}, {Error(msg::kConversionError)}, {}, {kCmdIdentify}},
      // Refused at once, unread: waiting on a FIFO, or reading /dev/zero, would hold the port.
      {"MotFileIsAFifo",
       [](SessionTest& t, LoggerOptions&, LoggerPortAccess&) {
         // The special node is refused as soon as it is opened, with the same log line as a
         // missing Mot file.
         SpecialFirmware(t, "MOT", "fw.mot", Special::kFifo);
       },
       {kOk}, {Error(msg::kConversionError)},
       {"Sb_Convert_File: File Open Error({dir}/fw.mot)"}, {kCmdIdentify}},
      {"MotFileIsDevZero",
       [](SessionTest& t, LoggerOptions&, LoggerPortAccess&) {
         SpecialFirmware(t, "MOT", "fw.mot", Special::kDevZero);
       },
       {kOk}, {Error(msg::kConversionError)},
       {"Sb_Convert_File: File Open Error({dir}/fw.mot)"}, {kCmdIdentify}},
      {"BinFileIsAFifo",
       [](SessionTest& t, LoggerOptions&, LoggerPortAccess&) {
         SpecialFirmware(t, "BIN", "fifo.bin", Special::kFifo);
       },
       {kOk}, {Error(msg::kFirmwareFileError)},
       {"Sb_Update_Exe: Firmware Bin File({dir}/fifo.bin) Error."}, {kCmdIdentify}},
      {"BinFileIsDevZero",
       [](SessionTest& t, LoggerOptions&, LoggerPortAccess&) {
         SpecialFirmware(t, "BIN", "zero.bin", Special::kDevZero);
       },
       {kOk}, {Error(msg::kFirmwareFileError)},
       {"Sb_Update_Exe: Firmware Bin File({dir}/zero.bin) Error."}, {kCmdIdentify}},
      {"EraseNotConfirmed", kHealthy, {kNo}, {kConfirmErase}, {}, {kCmdIdentify}},
      {"RecordingNotStopped",
       [](SessionTest&, LoggerOptions& o, LoggerPortAccess&) { o.recording = true; },
       {kYes, kNo}, {kConfirmErase, kConfirmStop}, {"Sb_CheckRecvData: Recording Mode."},
       {kCmdIdentify, kCmdCheckMode}},
      {"StopRecordingRefused",
       [](SessionTest&, LoggerOptions& o, LoggerPortAccess&) {
         o.recording = true;
         o.refuseCommand = kCmdStopRecording;
       },
       {kYes, kYes, kOk}, {kConfirmErase, kConfirmStop, Error(msg::kStopRecordingError)},
       {"Sb_CheckRecvData: Recording Mode.", "Sb_CheckRecvData: NAK Receive."},
       {kCmdIdentify, kCmdCheckMode, kCmdStopRecording}},
      {"CheckModeFailsAfterStop",
       [](SessionTest&, LoggerOptions& o, LoggerPortAccess& p) {
         o.recording = true;
         // The second check-mode request is the one sent after recording stopped. Its write fails,
         // so the sequence ends without a box.
         p.writeFault = WriteFault{kCheckModeRequest, 2, kCommWriteFailed};
       },
       {kYes, kYes}, {kConfirmErase, kConfirmStop},
       {"Sb_CheckRecvData: Recording Mode.", "Sb_StopRec: Stop Recording Completed.",
        "Sb_CheckMode: Send Data Error."},
       {kCmdIdentify, kCmdCheckMode, kCmdStopRecording}},
      {"CheckModeRefused",
       [](SessionTest&, LoggerOptions& o, LoggerPortAccess&) { o.refuseCommand = kCmdCheckMode; },
       {kYes, kOk}, {kConfirmErase, Error(msg::kCheckModeError)},
       {"Sb_CheckRecvData: NAK Receive."}, {kCmdIdentify, kCmdCheckMode}},
      {"EraseNotSent",
       [](SessionTest&, LoggerOptions&, LoggerPortAccess& p) {
         // The erase frame's first write reports 3 in place of the line's result and never reaches
         // the logger, so the commands end at check mode.
         p.writeFault = WriteFault{kEraseRequest, 1, 3};
       },
       {kYes, kOk}, {kConfirmErase, Error(msg::kEraseFailed)},
       {"Sb_CheckMode: CheckMode Completed.", "Sb_ClearFlash: Send Data Error."},
       {kCmdIdentify, kCmdCheckMode}},
      {"Block37EchoWrong",
       [](SessionTest&, LoggerOptions& o, LoggerPortAccess&) { o.badEchoBlock = 37; },
       {kYes, kOk}, {kConfirmErase, Error(msg::kWriteFailed)},
       Join({{"Sb_CheckMode: CheckMode Completed.",
              "Sb_ClearFlash: Flash Clear Command Send Completed."},
             OkLines(60, 38),
             {"Sb_WriteFlash: Data Compare Error."}}),
       ThenBlocks(prepared, 24), 23, 37},
      {"Block1NotEchoed",
       [](SessionTest&, LoggerOptions& o, LoggerPortAccess&) { o.noEchoBlock = 1; },
       {kYes, kOk}, {kConfirmErase, Error(msg::kWriteFailed)},
       Join({{"Sb_CheckMode: CheckMode Completed.",
              "Sb_ClearFlash: Flash Clear Command Send Completed."},
             OkLines(60, 2),
             {"Sb_WriteFlash: Receive Length Error.(rtn=0)"}}),
       ThenBlocks(prepared, 60), 59, 1},
  };
}

// Rows are built once, by value, from FailureRows().
INSTANTIATE_TEST_SUITE_P(Table, SequenceFailureTest, ::testing::ValuesIn(FailureRows()),
                         [](const auto& info) { return info.param.name; });

// A firmware file cut short is only part of a firmware: it must never reach the
// logger. Cut at a line end, every record left passes its checksum.
struct FirmwareFileRow {
  std::string name;
  // Builds the file text from the whole file's lines, each given without its CR LF.
  std::function<std::string(const std::vector<std::string>& lines)> text;  // from the whole file's lines
  std::string logLine;    // empty: converted and written
  // 0xF000 for the whole window. 0 when nothing may be written, which is also the value the
  // refused rows use.
  std::size_t goodBytes;  // of the window, the bytes the logger must hold; zeros after them
};

void PrintTo(const FirmwareFileRow& row, std::ostream* out) { *out << row.name; }

// The first `count` lines of the file, each with its CR LF.
std::string Head(const std::vector<std::string>& lines, std::size_t count) {
  std::string text;
  // Assumes count is no more than lines.size().
  for (std::size_t i = 0; i < count; ++i) text += lines[i] + "\r\n";
  return text;
}

class FirmwareFileTest : public SessionTest, public ::testing::WithParamInterface<FirmwareFileRow> {};

TEST_P(FirmwareFileTest, OnlyAWholeFirmwareIsWritten) {
  const FirmwareFileRow& row = GetParam();
  // The bytes that are sent, 0x9000 up to 0x18000: 0xF000 bytes, or 60 blocks of 1024.
  const Bytes window(firmware.begin() + 0x9000, firmware.begin() + 0x18000);
  std::vector<std::string> lines;
  const std::string whole = FirmwareSRecord(window);
  // Splits on CR LF and relies on every line ending with one, which the writer's output does.
  for (std::size_t at = 0; at < whole.size();) {
    const std::size_t end = whole.find("\r\n", at);
    lines.push_back(whole.substr(at, end - at));
    at = end + 2;
  }
  // 0xF000 over 32 bytes a record gives 1920 data records, plus the header and the end record.
  ASSERT_EQ(lines.size(), 1922u);  // S0, 1920 records of 32 bytes, S8
  WriteControlFile("MOT", "fw.mot");
  WriteFile("fw.mot", row.text(lines));

  if (!row.logLine.empty()) {
    EXPECT_EQ(Update({kOk}), kLogWritten);
    ExpectBoxes({Error(msg::kConversionError)});
    EXPECT_EQ(state.updateLog.lines(),
              (std::vector<std::string>{"Update Start", row.logLine, "Update unsuccessful."}));
    // A refused file stops before the erase, so the logger has heard only the identification.
    EXPECT_EQ(logger.Commands(), std::vector<std::uint8_t>{kCmdIdentify});  // no erase
    return;
  }
  EXPECT_EQ(Update({kYes, kOk}), kLogWritten);
  EXPECT_EQ(state.updateLog.lines().back(), "Update completed.");
  // For DataAfterTheEndRecord, 999 times 32 bytes are kept and the rest is padded with zeros, so
  // the test also shows that data after the end record is ignored.
  Bytes expected(window.begin(), window.begin() + static_cast<std::ptrdiff_t>(row.goodBytes));
  expected.resize(window.size(), 0);
  const auto flash = logger.Flash().subspan(0x9000, window.size());
  EXPECT_TRUE(std::equal(flash.begin(), flash.end(), expected.begin()));
}

INSTANTIATE_TEST_SUITE_P(
    Table, FirmwareFileTest,
    ::testing::Values(
        FirmwareFileRow{"Complete", [](const auto& lines) { return Head(lines, lines.size()); }, "", 0xF000},
        FirmwareFileRow{"CutAtALineEnd", [](const auto& lines) { return Head(lines, 1000); },
                        "Sb_Convert_File: End Record Error", 0},
        FirmwareFileRow{"CutInsideALine",
                        [](const auto& lines) { return Head(lines, 1000) + lines[1000].substr(0, 40); },
                        "Sb_Convert_File: Check Sum Error", 0},
        FirmwareFileRow{"DataAfterTheEndRecord",
                        [](const auto& lines) {
                          // Keeps the header and the first 999 records, then the end record, then
                          // the rest of the file, which follows the end record and must be
                          // ignored.
                          std::string text = Head(lines, 1000) + lines.back() + "\r\n";
                          for (std::size_t i = 1000; i < lines.size(); ++i) text += lines[i] + "\r\n";
                          return text;
                        },
                        "", 999 * 32}),
    [](const auto& info) { return info.param.name; });

TEST_F(SessionTest, SuccessWritesSixtyBlocksFromTheTopDown) {
  // The file follows the log: while the success box waits, it already says so.
  std::string logFileAtSuccessBox = "not looked at";
  // The hook runs when the success box is shown, so it reads the log file as it stands at that
  // moment.
  ui.OnBox([&](const ShownBox& box) {
    if (box.text == LoadText(msg::kUpdateSucceeded)) logFileAtSuccessBox = ReadFile("update.log");
  });
  EXPECT_EQ(Update({kYes, kOk}), kLogWritten);

  ExpectBoxes({kConfirmErase, {msg::kUpdateSucceeded, BoxIcon::Information, BoxButtons::Ok}});
  std::vector<int> blocks;
  for (int b = 60; b >= 1; --b) blocks.push_back(b);
  EXPECT_EQ(logger.Blocks(), blocks);
  // 60 block frames follow identification, check mode and the erase.
  EXPECT_EQ(logger.Commands(), ThenBlocks({kCmdIdentify, kCmdCheckMode, kCmdFlash}, 60));
  EXPECT_TRUE(FlashHoldsFirmware());
  // Compares from 0x9000 to the end of the firmware file, the part of the flash that an update
  // writes.
  EXPECT_TRUE(std::equal(firmware.begin() + 0x9000, firmware.end(),
                         logger.Flash().begin() + 0x9000));
  EXPECT_EQ(state.blocksDone, 60);
  EXPECT_EQ(state.blocksTotal, 60);
  // Three steps before the blocks, then one step for each block written, counted 1 to 60.
  std::vector<std::pair<UpdateStep, int>> steps = {
      {UpdateStep::Identified, 0}, {UpdateStep::Erasing, 0}, {UpdateStep::Erased, 0}};
  for (int done = 1; done <= 60; ++done) steps.emplace_back(UpdateStep::BlockWritten, done);
  EXPECT_EQ(ui.steps(), steps);

  const std::vector<std::string> log =
      Join({{"Update Start", "Sb_CheckMode: CheckMode Completed.",
             "Sb_ClearFlash: Flash Clear Command Send Completed."},
            OkLines(60, 1),
            {"Update completed."}});
  EXPECT_EQ(ReadFile("update.log"), LogFileText(log));
  EXPECT_EQ(logFileAtSuccessBox, LogFileText(log));

  // The UI calls with timer events removed, in the order the update makes them: controls disabled
  // and the timer started before the question, and status, bar, timer and controls restored before
  // the success box.
  EXPECT_EQ(CallsWithoutTimer(),
            (std::vector<std::string>{
                "status: ", "progress 0", "disable 1000", "disable 1", "timer start 1234 2000",
                "box: " + LoadText(msg::kConfirmErase), "status: " + LoadText(msg::kPleaseWait),
                "progress 100", "timer stop 1234", "enable 1000", "enable 1",
                "status: " + LoadText(msg::kUpdateSucceeded),
                "box: " + LoadText(msg::kUpdateSucceeded)}));
  EXPECT_EQ(ui.progressPositions().back(), 100);
  EXPECT_EQ(ports.openedPortNumber, 7);
  EXPECT_FALSE(ports.deviceLive);
}

// What the line and the clock see: both buffers purged as soon as the port
// is open, 1000 ms between the erase and the first block, and before every
// block a dispatch, then 1 ms, then the break byte.
TEST_F(SessionTest, PurgeAtOpenAndTheFixedPausesAroundEachBlock) {
  // Each dispatch the UI performs is noted in the line's trace, so its time lines up with the
  // writes around it.
  ui.OnDispatch([this] { ports.Note("dispatch"); });
  EXPECT_EQ(Update({kYes, kOk}), kLogWritten);
  const std::vector<std::string>& trace = ports.trace;

  ASSERT_GE(trace.size(), 3u);
  // The open and both buffer discards are all at time 0, before anything is written.
  EXPECT_EQ(std::vector<std::string>(trace.begin(), trace.begin() + 3),
            (std::vector<std::string>{"@0 open", "@0 discard 0", "@0 discard 1"}));

  const auto Time = [](const std::string& entry) {
    return std::stoull(entry.substr(1, entry.find(' ') - 1));
  };
  const auto What = [](const std::string& entry) { return entry.substr(entry.find(' ') + 1); };
  // The erase request: the last frame without data before the first block's frame.
  const auto firstBlock = std::find_if(trace.begin(), trace.end(),
                                       [&](const std::string& e) { return What(e) == "write 1031 01"; });
  const auto erase = std::find_if(std::make_reverse_iterator(firstBlock), trace.rend(),
                                  [&](const std::string& e) { return What(e) == "write 7 01"; })
                         .base() - 1;
  std::vector<std::uint64_t> breakTimes;
  std::uint64_t previousEnd = 0;
  for (auto it = trace.begin(); it != trace.end(); ++it) {
    // Only the one-byte writes of 00 from the erase onward count as block breaks. Earlier ones
    // belong to the identification.
    if (What(*it) != "write 1 00" || it < erase) continue;
    breakTimes.push_back(Time(*it));
    // Blocks are sent from the top down, so the first break belongs to block 60 and the sixtieth
    // to block 1.
    SCOPED_TRACE("block " + std::to_string(61 - breakTimes.size()));
    // The sequence's own dispatch 1 ms before, then the write's own dispatch.
    ASSERT_GE(it - trace.begin(), 3);
    EXPECT_EQ(*(it - 1), "@" + std::to_string(Time(*it)) + " dispatch");
    EXPECT_EQ(*(it - 2), "@" + std::to_string(Time(*it) - 1) + " dispatch");
    // Nothing between the end of the previous block, or the erase, and that dispatch.
    if (breakTimes.size() == 1) {
      EXPECT_EQ(*(it - 3), *erase);
      // The first break comes 1000 ms after the erase, then the 1 ms pause: at erase time plus
      // 1001.
      EXPECT_EQ(Time(*it), Time(*erase) + 1000 + 1);
    } else {
      EXPECT_EQ(Time(*(it - 2)), previousEnd);
    }
    // The block's frame 100 ms after its break; its echo read at 1000 ms + one 100 ms poll.
    previousEnd = Time(*it) + 100 + 1000 + 100;
  }
  EXPECT_EQ(breakTimes.size(), 60u);
}

TEST_F(SessionTest, TimerShowsBlocksDoneAgainstSixty) {
  Update({kYes, kOk});
  // Over a minute of logger time: the 2-second timer fires many times.
  ASSERT_GT(timerSeen.size(), 20u);
  // Whole per cent of 60, rounded down, at the points the timer happens to see.
  const std::map<int, int> fixed = {{1, 1},   {2, 3},   {3, 5},   {5, 8},   {10, 16}, {20, 33},
                                    {29, 48}, {30, 50}, {31, 51}, {45, 75}, {59, 98}, {60, 100}};
  // Only points the timer happened to see are checked, so the test requires at least 3 of the
  // fixed ones. The position must never fall between two events.
  int last = 0;
  int checked = 0;
  for (const auto& [done, position] : timerSeen) {
    if (const auto it = fixed.find(done); it != fixed.end()) {
      EXPECT_EQ(position, it->second) << done << " blocks";
      ++checked;
    }
    EXPECT_GE(position, last);
    last = position;
  }
  EXPECT_GE(checked, 3);
  // Seen early, before more than one block is done, the position is still tiny. By the last event,
  // at least 95 per cent.
  EXPECT_LE(timerSeen.front().second, 2);
  EXPECT_GE(last, 95);
}

TEST_F(SessionTest, StatusAndBoxesDuringTheSequenceSeeTheRunningState) {
  std::vector<std::string> seen;
  // Records the flag, timer and line at each box. The erase question comes while everything is
  // running; the success box comes after all three are released.
  ui.OnBox([&](const ShownBox&) {
    seen.push_back(std::to_string(updateInProgress) + (ui.timerRunning() ? " timer" : " idle") +
                   (ports.deviceLive ? " open" : " closed"));
  });
  Update({kYes, kOk});
  EXPECT_EQ(seen, (std::vector<std::string>{"1 timer open", "0 idle closed"}));
}

TEST_F(SessionTest, RecordingLoggerStopsWhenTheUserAgrees) {
  loggerOptions.recording = true;
  EXPECT_EQ(Update({kYes, kYes, kOk}), kLogWritten);
  ExpectBoxes({kConfirmErase, kConfirmStop,
               {msg::kUpdateSucceeded, BoxIcon::Information, BoxButtons::Ok}});
  EXPECT_EQ(logger.Commands(),
            ThenBlocks({kCmdIdentify, kCmdCheckMode, kCmdStopRecording, kCmdCheckMode, kCmdFlash},
                       60));
  const std::vector<std::string> head{
      "Update Start", "Sb_CheckRecvData: Recording Mode.", "Sb_StopRec: Stop Recording Completed.",
      "Sb_CheckMode: CheckMode Completed.", "Sb_ClearFlash: Flash Clear Command Send Completed."};
  ASSERT_GE(state.updateLog.lines().size(), head.size());
  EXPECT_TRUE(std::equal(head.begin(), head.end(), state.updateLog.lines().begin()));
  // The logger stopped recording at the updater's request, and the update still wrote the whole
  // firmware.
  EXPECT_FALSE(logger.Recording());
  EXPECT_TRUE(FlashHoldsFirmware());
}

TEST_F(SessionTest, BinFileErrorIsLoggedAfterItsBox) {
  WriteControlFile("BIN", "missing.bin");
  std::size_t linesAtBox = 0;
  // Counts the log lines when the error box is shown. Only "Update Start" is there yet, so the
  // error line is appended after the box.
  ui.OnBox([&](const ShownBox&) { linesAtBox = state.updateLog.lines().size(); });
  Update({kOk});
  EXPECT_EQ(linesAtBox, 1u);  // "Update Start" only
  EXPECT_EQ(state.updateLog.lines().at(1),
            "Sb_Update_Exe: Firmware Bin File(" + dir + "/missing.bin) Error.");
}

TEST_F(SessionTest, MotFileIsConvertedWithItsLineCountShown) {
  WriteControlFile("MOT", "fw.mot");
  // Four bytes at 0x9000: the start of block 1, the last block written.
  WriteFile("fw.mot", "S0030000FC\r\nS1079000DEADBEEF30\r\nS9030000FC\r\n");
  EXPECT_EQ(Update({kYes, kOk}), kLogWritten);
  const auto& calls = ui.calls();
  // The test looks for a "status: 0" call among the UI calls, made during conversion.
  EXPECT_NE(std::find(calls.begin(), calls.end(), "status: 0"), calls.end());
  EXPECT_EQ(logger.Flash()[0x9000], 0xDE);
  EXPECT_EQ(logger.Flash()[0x9003], 0xEF);
  // The rest of the 60 blocks holds the converter's zeros.
  const auto rest = logger.Flash().subspan(0x9004, 0x18000 - 0x9004);
  EXPECT_TRUE(std::all_of(rest.begin(), rest.end(), [](std::uint8_t b) { return b == 0; }));
  EXPECT_EQ(logger.Blocks().size(), 60u);
}

}  // namespace
}  // namespace qmd::test
