/*
 * Turns an update's outcome into one short reason by testing its causes in a fixed order:
 * completed, stopped, a port that did not open, an identity error, a write failure, a failure box
 * with a known reason, a declined question, and finally the check-mode refusal that is left over.
 * Only the first cause that applies is reported, so moving a test changes which reason wins when
 * several are set.
 */
#include "cli/failure_reason.h"

#include "cli/words.h"
#include "device/device_commands.h"
#include "device/frame.h"
#include "link/port_holder.h"
#include "resources/catalogue.h"

namespace qmd::cli {
namespace {

// Any open result other than access denied reads as not connected; within access denied, a
// permission refusal is told apart from a busy port, and a busy port names its holder only when
// PortHolder finds one.
std::string OpenFailure(const FailureDetail& failure, const std::string& devicePath) {
  if (failure.openResult != kCommAccessDenied) return std::string(Say(Word::ReasonNotConnected));
  if (failure.openRefusal == AccessRefusal::PermissionDenied) {
    return std::string(Say(Word::ReasonPermissionDenied));
  }
  const std::string holder = PortHolder(devicePath);
  return holder.empty() ? std::string(Say(Word::ReasonBusy)) : Say(Word::ReasonBusyBy, {holder});
}

// Word::Count marks a box with no reason of its own, so the caller falls through to the
// declined-question tests.
Word BoxReason(std::uint16_t box) {
  switch (box) {
    case msg::kControlFileFaulty: return Word::ReasonControlFile;
    case msg::kNotConnected: return Word::ReasonNotConnected;
    case msg::kSeveralConnected: return Word::ReasonSeveralConnected;
    case msg::kConversionError: return Word::ReasonConversion;
    case msg::kFirmwareFileError: return Word::ReasonFirmwareFile;
    case msg::kCheckModeError: return Word::ReasonCheckMode;
    case msg::kStopRecordingError: return Word::ReasonStopRecording;
    case msg::kEraseFailed: return Word::ReasonEraseFailed;
    default: return Word::Count;
  }
}

}  // namespace

std::string FailureReason(const UpdateOutcome& outcome, const std::string& devicePath) {
  if (outcome.result == UpdateResult::Completed) return "-";
  if (outcome.result == UpdateResult::Stopped) return std::string(Say(Word::ReasonStopped));
  const FailureDetail& failure = outcome.failure;
  // A port that did not open fails the identity check next: the open is the cause.
  if (failure.openResult != kCommOk) return OpenFailure(failure, devicePath);
  if (failure.identityError != 0) {
    return Say(Word::ReasonIdentityError, {std::to_string(failure.identityError)});
  }
  // Tested before the box table so that a write failure carries its block numbers, failedBlock
  // over kLastBlock, rather than a bare reason.
  if (outcome.failureBox == msg::kWriteFailed) {
    return Say(Word::ReasonWriteFailedAt,
               {std::to_string(failure.failedBlock), std::to_string(kLastBlock)});
  }
  if (const Word reason = BoxReason(outcome.failureBox); reason != Word::Count) {
    return std::string(Say(reason));
  }
  // Reached only when the failure box has no reason in the table.
  if (failure.declinedQuestion == msg::kConfirmErase) {
    return std::string(Say(Word::ReasonEraseDeclined));
  }
  if (failure.declinedQuestion == msg::kConfirmStopRecording) {
    return std::string(Say(Word::ReasonRecordingNotStopped));
  }
  // What is left: the logger refused check mode again after its recording was stopped.
  return std::string(Say(Word::ReasonCheckMode));
}

}  // namespace qmd::cli
