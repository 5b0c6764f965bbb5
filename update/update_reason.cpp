/*
 * Turns an update's outcome into one UpdateReason, that reason into a fixed text code, and picks
 * the box number a record keeps. ReasonOf settles completed and stopped updates first; failed and
 * not-started ones go through checks in a fixed order: package signature, port open,
 * identification, a block write, other boxes, questions answered No, then check mode. The first
 * check that matches gives the reason, so a later step's leftovers never hide an earlier cause.
 */
#include "update/update_reason.h"

#include "resources/catalogue.h"

namespace qmd {
namespace {

// Any open result other than access denied counts as no logger; access denied splits into the
// user's permission versus another holder.
UpdateReason OpenReason(const FailureDetail& failure) {
  if (failure.openResult != kCommAccessDenied) return UpdateReason::NotConnected;
  return failure.openRefusal == AccessRefusal::PermissionDenied ? UpdateReason::PermissionDenied
                                                                : UpdateReason::Busy;
}

// A write-failed box whose fault is NoAnswer or None reads as no answer.
UpdateReason BlockReason(BlockFault fault) {
  switch (fault) {
    case BlockFault::SendFailed: return UpdateReason::SendFailed;
    case BlockFault::BadAnswer: return UpdateReason::BadAnswer;
    case BlockFault::EchoDiffers: return UpdateReason::EchoDiffers;
    case BlockFault::NoAnswer:
    case BlockFault::None: break;
  }
  return UpdateReason::NoAnswer;
}

// Boxes not listed give None, so ReasonOf goes on to the declined questions.
UpdateReason BoxReason(std::uint16_t box) {
  switch (box) {
    case msg::kControlFileFaulty: return UpdateReason::ControlFile;
    case msg::kNotConnected: return UpdateReason::NotConnected;
    case msg::kSeveralConnected: return UpdateReason::SeveralConnected;
    case msg::kConversionError: return UpdateReason::ConvertError;
    case msg::kFirmwareFileError: return UpdateReason::FirmwareMissing;
    case msg::kCheckModeError: return UpdateReason::CheckMode;
    case msg::kStopRecordingError: return UpdateReason::StopRecordingFailed;
    case msg::kEraseFailed: return UpdateReason::EraseFailed;
    default: return UpdateReason::None;
  }
}

}  // namespace

UpdateReason ReasonOf(const UpdateOutcome& outcome, int blocksTotal) {
  const FailureDetail& failure = outcome.failure;
  switch (outcome.result) {
    case UpdateResult::Completed:
      return UpdateReason::None;
    case UpdateResult::Stopped:
      // A question left unanswered by a stop, whatever the front end made of it.
      if (failure.stoppedAtQuestion != 0 || failure.declinedQuestion != 0) {
        return UpdateReason::StoppedAtQuestion;
      }
      // blocksTotal becomes nonzero when WriteBlocks starts, so a stop during block 3 gives
      // StoppedWhileWriting and a stop while erasing gives Stopped.
      return blocksTotal > 0 ? UpdateReason::StoppedWhileWriting : UpdateReason::Stopped;
    case UpdateResult::NotStarted:
    case UpdateResult::Failed:
      break;
  }
  // Checked first: a refused package never opened a port, so no other field tells anything.
  if (!outcome.package.Accepted()) return UpdateReason::PackageRefused;
  // A port that did not open fails the identity check next: the open is the cause.
  if (failure.openResult != kCommOk) return OpenReason(failure);
  // An identityError of -1 is no answer at all; any other nonzero value is an answer that did not
  // match.
  if (failure.identityError == -1) return UpdateReason::NoAnswer;
  if (failure.identityError != 0) return UpdateReason::Identity;
  // The write-failed box covers every block fault, so the fault kept by Sb_WriteFlash picks the
  // reason.
  if (outcome.failureBox == msg::kWriteFailed) return BlockReason(failure.blockFault);
  if (const UpdateReason reason = BoxReason(outcome.failureBox); reason != UpdateReason::None) {
    return reason;
  }
  if (failure.declinedQuestion == msg::kConfirmErase) return UpdateReason::Declined;
  if (failure.declinedQuestion == msg::kConfirmStopRecording) {
    return UpdateReason::RecordingDeclined;
  }
  // What is left: the logger refused check mode again after its recording was stopped.
  return UpdateReason::CheckMode;
}

// Each enumerator has its own code; the return after the switch covers a value outside them.
std::string_view ReasonCode(UpdateReason reason) {
  switch (reason) {
    case UpdateReason::None: return "none";
    case UpdateReason::ControlFile: return "control_file";
    case UpdateReason::NotConnected: return "not_connected";
    case UpdateReason::SeveralConnected: return "several_connected";
    case UpdateReason::Busy: return "busy";
    case UpdateReason::PermissionDenied: return "permission_denied";
    case UpdateReason::NoAnswer: return "no_answer";
    case UpdateReason::Identity: return "identity";
    case UpdateReason::ConvertError: return "convert_error";
    case UpdateReason::FirmwareMissing: return "firmware_missing";
    case UpdateReason::Declined: return "declined";
    case UpdateReason::RecordingDeclined: return "recording_declined";
    case UpdateReason::CheckMode: return "check_mode";
    case UpdateReason::StopRecordingFailed: return "stop_recording_failed";
    case UpdateReason::EraseFailed: return "erase_failed";
    case UpdateReason::SendFailed: return "send_failed";
    case UpdateReason::BadAnswer: return "bad_answer";
    case UpdateReason::EchoDiffers: return "echo_differs";
    case UpdateReason::StoppedAtQuestion: return "stopped_at_question";
    case UpdateReason::StoppedWhileWriting: return "stopped_while_writing";
    case UpdateReason::Stopped: return "stopped";
    case UpdateReason::DisplayLost: return "display_lost";
    case UpdateReason::PackageRefused: return "package_refused";
  }
  return "none";
}

// Only a failed update with a nonzero box keeps its number; completed, stopped and not-started
// ones keep none.
std::optional<std::uint16_t> RecordedBox(const UpdateOutcome& outcome) {
  if (outcome.result != UpdateResult::Failed || outcome.failureBox == 0) return std::nullopt;
  return outcome.failureBox;
}

}  // namespace qmd
