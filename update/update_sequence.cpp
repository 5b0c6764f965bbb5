#include <string>

#include "device/device_commands.h"
#include "device/frame.h"
#include "resources/catalogue.h"
#include "update/message_boxes.h"
#include "update/update_command.h"

namespace qmd {
namespace {

constexpr int kFailed = -1;
constexpr int kRecordingResult = -4;
// The erase runs on the logger unanswered; this gives it time before block one.
constexpr std::uint32_t kAfterEraseMs = 1000;
constexpr std::uint32_t kBeforeBlockMs = 1;
constexpr int kProgressDone = 100;

bool IdentifyLogger(UpdateSession& session, SerialPort& port) {
  const int identity = Sb_IsConnect_QMD318(port, session.state.updateLog);
  if (identity >= 0) return true;
  // The only box built at run time; Yes and No, and the answer changes nothing.
  ShowBox(session, "QMD-318 Error(" + std::to_string(identity) + ")", BoxIcon::Information,
          BoxButtons::YesNo);
  return false;
}

}  // namespace

bool LoadFirmware(UpdateSession& session) {
  FirmwareImage& image = *session.state.firmwareImage;
  const std::string path = JoinPath(session.programDir, session.settings.firmwareFileName);
  switch (session.settings.fileKind) {
    case FileKind::Mot: {
      const auto showLineCount = [&session](int lineCount) {
        session.ui.SetControlText(kStatusLine, std::to_string(lineCount));
      };
      if (Sb_Convert_File(path, image, session.state.updateLog, showLineCount) < 0 ||
          IsImageBlank(image)) {
        ShowError(session, msg::kConversionError);
        return false;
      }
      return true;
    }
    case FileKind::Bin:
      if (!LoadBinFile(path, image)) {
        ShowError(session, msg::kFirmwareFileError);
        session.state.updateLog.AddLogLine("Sb_Update_Exe: Firmware Bin File(" + path +
                                           ") Error.");
        return false;
      }
      return true;
    case FileKind::None:
      break;
  }
  // The control file check keeps this out; nothing may reach the logger without an image.
  ShowError(session, msg::kFirmwareFileError);
  return false;
}

namespace {

bool EnterCheckMode(UpdateSession& session, SerialPort& port) {
  UpdateLog& log = session.state.updateLog;
  const int mode = Sb_CheckMode(port, 1, log);
  if (mode >= 0) return true;
  if (mode != kRecordingResult) {
    ShowError(session, msg::kCheckModeError);
    return false;
  }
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
  state.blocksTotal = kLastBlock;
  for (int block = kLastBlock; block >= kFirstBlock; --block) {
    session.ui.DispatchPendingEvents();
    session.ui.Pause(kBeforeBlockMs);
    if (Sb_WriteFlash(port, *state.firmwareImage, block, 1, state.updateLog) < 0) {
      ShowError(session, msg::kWriteFailed);
      return false;
    }
    ++state.blocksDone;
  }
  return true;
}

}  // namespace

int Sb_Update_Exe(UpdateSession& session, SerialPort& port) {
  session.state.updateLog.AddLogLine("Update Start");
  if (!IdentifyLogger(session, port)) return kFailed;
  if (!LoadFirmware(session)) return kFailed;
  if (!AskYesNo(session, msg::kConfirmErase)) return kFailed;
  session.ui.SetControlText(kStatusLine, LoadText(msg::kPleaseWait));
  if (!EnterCheckMode(session, port)) return kFailed;
  if (Sb_ClearFlash(port, session.state.updateLog) < 0) {
    ShowError(session, msg::kEraseFailed);
    return kFailed;
  }
  session.ui.Pause(kAfterEraseMs);
  if (!WriteBlocks(session, port)) return kFailed;
  session.ui.SetProgressPos(kProgressDone);
  return 0;
}

}  // namespace qmd
