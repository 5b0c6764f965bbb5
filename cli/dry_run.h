#pragma once
// qmd318 update --dry-run: everything an update does before the erase
// question (control file, port, identification, firmware), then a report
// instead of the question. Nothing is erased or written, no log file is touched.

#include <cstdint>
#include <cstdio>

#include "cli/sent_window.h"
#include "trace/recording_device.h"
#include "update/update_command.h"

namespace qmd::cli {

// Prints the report on `out`; failures take the update's own boxes. Returns
// the exit status: 0 when an update would go ahead, 1 when it would not.
int RunDryRun(UpdateSession& session, const DeviceNamer& deviceName, std::FILE* out);

}  // namespace qmd::cli
