#include "cli/failure_reason.h"

#include "device/device_commands.h"
#include "device/frame.h"
#include "link/port_holder.h"
#include "resources/catalogue.h"

namespace qmd::cli {
namespace {

std::string OpenFailure(const FailureDetail& failure, const std::string& devicePath) {
  if (failure.openResult != kCommAccessDenied) return "not connected";
  if (failure.openRefusal == AccessRefusal::PermissionDenied) return "permission denied";
  const std::string holder = PortHolder(devicePath);
  return holder.empty() ? "busy" : "busy (" + holder + ")";
}

std::string BlockFailure(const FailureDetail& failure) {
  const std::string where =
      " at block " + std::to_string(failure.failedBlock) + "/" + std::to_string(kLastBlock);
  return "write failed" + where;
}

}  // namespace

std::string FailureReason(const UpdateOutcome& outcome, const std::string& devicePath) {
  if (outcome.result == UpdateResult::Completed) return "-";
  if (outcome.result == UpdateResult::Stopped) return "stopped by the user";
  const FailureDetail& failure = outcome.failure;
  // A port that did not open fails the identity check next: the open is the cause.
  if (failure.openResult != kCommOk) return OpenFailure(failure, devicePath);
  if (failure.identityError != 0) {
    return "identity error (" + std::to_string(failure.identityError) + ")";
  }
  switch (outcome.failureBox) {
    case msg::kControlFileFaulty: return "control file faulty";
    case msg::kNotConnected: return "not connected";
    case msg::kSeveralConnected: return "several connected";
    case msg::kConversionError: return "conversion error";
    case msg::kFirmwareFileError: return "firmware file error";
    case msg::kCheckModeError: return "check mode error";
    case msg::kStopRecordingError: return "stop recording failed";
    case msg::kEraseFailed: return "erase failed";
    case msg::kWriteFailed: return BlockFailure(failure);
    default: break;
  }
  if (failure.declinedQuestion == msg::kConfirmErase) return "erase declined";
  if (failure.declinedQuestion == msg::kConfirmStopRecording) return "recording not stopped";
  // What is left: the logger refused check mode again after its recording was stopped.
  return "check mode error";
}

}  // namespace qmd::cli
