#pragma once
// qmd318 update --dry-run: the update itself, stopped at its erase question
// (everything before it runs as in an update: control file, port,
// identification, firmware), then a report instead of the question. Nothing
// is erased or written, no log file is touched.

#include <cstdint>
#include <cstdio>

#include "trace/identity_capture.h"
#include "image/sent_window.h"
#include "trace/recording_device.h"
#include "update/update_command.h"

namespace qmd::cli {

// Prints the report on `out`; failures take the update's own boxes. Returns
// the exit status: 0 when an update would go ahead, 1 when it would not,
// kExitStopped when a stop was asked for on the way.
// `identity` is the capture on the session's ports, for the logger's answer.
// When the update would not start, `notStarted` (if given) gets its outcome.
int RunDryRun(UpdateSession& session, const IdentityCapture& identity,
              const DeviceNamer& deviceName, std::FILE* out,
              UpdateOutcome* notStarted = nullptr);

}  // namespace qmd::cli
