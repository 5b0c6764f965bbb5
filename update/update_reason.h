#pragma once
// Why an update ended as it did, as a stable code for records that machines
// read (the report, the history): made from the outcome alone, never from
// the texts shown, so that it reads the same in every language.

#include <cstdint>
#include <optional>
#include <string_view>

#include "update/update_command.h"

namespace qmd {

enum class UpdateReason {
  None,                 // completed
  ControlFile,          // the control file could not be used
  NotConnected,         // no logger found, or its port did not open
  SeveralConnected,     // more than one logger and none named
  Busy,                 // another program holds the port
  PermissionDenied,     // the user may not open the port
  NoAnswer,             // the logger did not answer (identification or a block)
  Identity,             // the answer is not a QMD-318's
  ConvertError,         // the firmware could not be converted (or is blank)
  FirmwareMissing,      // the firmware file could not be read
  Declined,             // the erase question answered No
  RecordingDeclined,    // the question to stop the recording answered No
  CheckMode,            // the logger refused check mode
  StopRecordingFailed,  // the recording could not be stopped
  EraseFailed,
  SendFailed,           // a block could not be sent
  BadAnswer,            // a block's echo failed its frame check
  EchoDiffers,          // a block's echo is not the block sent
  StoppedAtQuestion,    // the user stopped while a question was asked
  StoppedWhileWriting,  // the user stopped while the blocks were written
  Stopped,              // the user stopped before the blocks (identifying, erasing)
  DisplayLost,          // the dialog lost its display mid-update
  PackageRefused,       // the package's signature check refused it: no logger was touched
};

// `blocksTotal`: the state's, nonzero once the blocks began.
UpdateReason ReasonOf(const UpdateOutcome& outcome, int blocksTotal);

// "declined", "echo_differs", ...: the code a record carries; "none" for None.
std::string_view ReasonCode(UpdateReason reason);

// The number of the box that reported the failure, for a record: none when
// no box was shown, when the update completed or was stopped (the box a stop
// brings about tells of no fault), or for the identity error (a box built at
// run time).
std::optional<std::uint16_t> RecordedBox(const UpdateOutcome& outcome);

}  // namespace qmd
