/*
 * Runs one logger update over an open port: identify, load the firmware, ask before erasing, enter
 * check mode (stopping a recording if the user agrees), erase, wait, then write the blocks from
 * last to first. Each step that fails shows its box and returns kFailed at once; what failed is
 * left in session.state.failure and the box in the outcome for ReasonOf. Firmware may be loaded
 * ahead by PrepareFirmware or PrepareCheckedFirmware; LoadFirmware then replays that result
 * instead of reading the file.
 */
#include <string>

#include "base/paths.h"
#include "device/device_commands.h"
#include "device/frame.h"
#include "image/firmware_file.h"
#include "resources/catalogue.h"
#include "update/message_boxes.h"
#include "update/update_command.h"

namespace qmd {
namespace {

// Sb_Update_Exe's return for any failed or declined step; 0 is success.
constexpr int kFailed = -1;
// Sb_CheckMode's result when the logger is recording.
constexpr int kRecordingResult = -4;
// The erase runs on the logger unanswered; this gives it time before block one.
constexpr std::uint32_t kAfterEraseMs = 1000;
// Pause before every block.
constexpr std::uint32_t kBeforeBlockMs = 1;
constexpr int kProgressDone = 100;

bool IdentifyLogger(UpdateSession& session, SerialPort& port) {
  // A result of zero or more is a QMD-318; a negative one is kept as identityError, where -1 later
  // means no answer.
  const int identity = Sb_IsConnect_QMD318(port, session.state.updateLog);
  if (identity >= 0) {
    session.ui.StepReached(UpdateStep::Identified, 0);
    return true;
  }
  session.state.failure.identityError = identity;
  // The only box built at run time; Yes and No, and the answer changes nothing.
  ShowIdentityError(session, identity);
  return false;
}

// Loads the firmware into `image`. Returns 0, or the number of the box that
// reports the failure; a raw file's failure also gives the line that follows
// that box.
std::uint16_t LoadForUpdate(const std::string& path, FileKind kind, FirmwareImage& image,
                            UpdateLog& log, const LineCountSink& onLineCount,
                            std::string& afterBoxLine) {
  // Conversion failures and blank images share one box; only a raw file's failure adds an
  // after-box line.
  switch (LoadFirmwareFile(kind, path, image, log, onLineCount)) {
    case FirmwareLoad::Loaded:
      return 0;
    case FirmwareLoad::ConversionFailed:
    case FirmwareLoad::Blank:
      return msg::kConversionError;
    case FirmwareLoad::BinFailed:
      afterBoxLine = "Sb_Update_Exe: Firmware Bin File(" + path + ") Error.";
      return msg::kFirmwareFileError;
    case FirmwareLoad::NoKind:
      break;
  }
  // The control file check keeps this out; nothing may reach the logger without an image.
  return msg::kFirmwareFileError;
}

// A zero failureText means loaded; otherwise the box is shown before the after-box line is added
// to the log.
bool ReportedLoad(UpdateSession& session, std::uint16_t failureText,
                  const std::string& afterBoxLine) {
  if (failureText == 0) return true;
  ShowError(session, failureText);
  if (!afterBoxLine.empty()) session.state.updateLog.AddLogLine(afterBoxLine);
  return false;
}

}  // namespace

// Prepared firmware wins: its log lines are copied into this update's log first, so the log reads
// as if the load happened here.
bool LoadFirmware(UpdateSession& session) {
  if (const auto& prepared = session.state.preparedFirmware) {
    for (const std::string& line : prepared->logLines) session.state.updateLog.AddLogLine(line);
    return ReportedLoad(session, prepared->failureText, prepared->afterBoxLine);
  }
  // Shows the running count of converted lines on the status line while the file loads.
  const auto showLineCount = [&session](int lineCount) {
    session.ui.SetControlText(kStatusLine, std::to_string(lineCount));
  };
  std::string afterBoxLine;
  const std::uint16_t failureText = LoadForUpdate(
      JoinPath(session.programDir, session.settings.firmwareFileName), session.settings.fileKind,
      *session.state.firmwareImage, session.state.updateLog, showLineCount, afterBoxLine);
  return ReportedLoad(session, failureText, afterBoxLine);
}

namespace {

// The same choice SentFirmwareCrc makes, so a record's CRC is that of the image written.
const FirmwareImage& ImageToWrite(const UpdaterState& state) {
  return state.preparedFirmware ? *state.preparedFirmware->image : *state.firmwareImage;
}

bool EnterCheckMode(UpdateSession& session, SerialPort& port) {
  UpdateLog& log = session.state.updateLog;
  const int mode = Sb_CheckMode(port, 1, log);
  if (mode >= 0) return true;
  if (mode != kRecordingResult) {
    ShowError(session, msg::kCheckModeError);
    return false;
  }
  // No stops the update here, before anything is erased.
  if (!AskYesNo(session, msg::kConfirmStopRecording)) return false;
  if (Sb_StopRec(port, log) < 0) {
    ShowError(session, msg::kStopRecordingError);
    return false;
  }
  // A second refusal has only the status line and the log to tell of it.
  return Sb_CheckMode(port, 1, log) >= 0;
}

bool WriteBlocks(UpdateSession& session, SerialPort& port) {
  UpdaterState& state = session.state;
  // Set before the first block, so a stop during writing reads as StoppedWhileWriting.
  state.blocksTotal = kLastBlock;
  for (int block = kLastBlock; block >= kFirstBlock; --block) {
    // Lets the front end handle its events before each block.
    session.ui.DispatchPendingEvents();
    session.ui.Pause(kBeforeBlockMs);
    if (Sb_WriteFlash(port, ImageToWrite(state), block, 1, state.updateLog,
                      &state.failure.blockFault) < 0) {
      // failedBlock counts from one in sending order: a failure on the third block sent gives
      // blocksDone 2 and failedBlock 3.
      state.failure.failedBlock = state.blocksDone + 1;
      ShowError(session, msg::kWriteFailed);
      return false;
    }
    ++state.blocksDone;
    session.ui.StepReached(UpdateStep::BlockWritten, state.blocksDone);
  }
  return true;
}

}  // namespace

// Does LoadFirmware's loading ahead, into a log of its own whose lines are kept for the later
// replay.
PreparedFirmware PrepareFirmware(const std::string& programDir, const ControlSettings& settings,
                                 const LineCountSink& onLineCount) {
  PreparedFirmware prepared;
  UpdateLog log;
  prepared.failureText =
      LoadForUpdate(JoinPath(programDir, settings.firmwareFileName), settings.fileKind,
                    *prepared.image, log, onLineCount, prepared.afterBoxLine);
  prepared.logLines = log.lines();
  return prepared;
}

std::shared_ptr<const PreparedFirmware> PrepareCheckedFirmware(const UpdatePackage& package) {
  auto prepared = std::make_shared<PreparedFirmware>();
  const std::string& name = package.settings.firmwareFileName;
  UpdateLog log;
  static const std::vector<std::uint8_t> kNone;
  // A package without firmware loads from no bytes and ends in one of the failure cases.
  const auto& bytes = package.files.firmware ? *package.files.firmware : kNone;
  switch (LoadFirmwareBytes(package.settings.fileKind, bytes, name, *prepared->image, log)) {
    case FirmwareLoad::Loaded:
      break;
    case FirmwareLoad::ConversionFailed:
    case FirmwareLoad::Blank:
      prepared->failureText = msg::kConversionError;
      break;
    case FirmwareLoad::BinFailed:
    // Unlike LoadForUpdate, NoKind here also adds the after-box line.
    case FirmwareLoad::NoKind:
      prepared->failureText = msg::kFirmwareFileError;
      prepared->afterBoxLine = "Sb_Update_Exe: Firmware Bin File(" + name + ") Error.";
      break;
  }
  prepared->logLines = log.lines();
  return prepared;
}

int Sb_Update_Exe(UpdateSession& session, SerialPort& port) {
  session.state.updateLog.AddLogLine("Update Start");
  if (!IdentifyLogger(session, port)) return kFailed;
  if (!LoadFirmware(session)) return kFailed;
  // Kept awake from the erase question on, before any change to the logger.
  session.ui.HoldMachineAwake(true);
  if (!AskYesNo(session, msg::kConfirmErase)) return kFailed;
  session.ui.StepReached(UpdateStep::Erasing, 0);
  session.ui.SetControlText(kStatusLine, LoadText(msg::kPleaseWait));
  if (!EnterCheckMode(session, port)) return kFailed;
  if (Sb_ClearFlash(port, session.state.updateLog) < 0) {
    ShowError(session, msg::kEraseFailed);
    return kFailed;
  }
  session.ui.StepReached(UpdateStep::Erased, 0);
  session.ui.Pause(kAfterEraseMs);
  if (!WriteBlocks(session, port)) return kFailed;
  // Progress is set full only after every block was written.
  session.ui.SetProgressPos(kProgressDone);
  return 0;
}

}  // namespace qmd
