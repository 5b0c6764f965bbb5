#pragma once
// qmd318 update --trace FILE: every port the update opens is recorded to FILE.

#include <memory>
#include <optional>
#include <string>

#include "link/clock.h"
#include "trace/recording_device.h"
#include "trace/trace_writer.h"

namespace qmd::cli {

struct UpdateTrace {
  std::unique_ptr<TraceWriter> writer;
  std::unique_ptr<RecordingPortAccess> ports;
};

// Creates the trace file (never one of the package's files in `programDir`)
// and wraps `inner`; nothing (and `error` set) when the file cannot be created.
std::optional<UpdateTrace> StartUpdateTrace(const std::string& path, const std::string& programDir,
                                            Clock& clock, PortAccess& inner,
                                            DeviceNamer deviceName, std::string& error,
                                            const TraceFirmware& firmware = {});

// The firmware the update package in `programDir` would send, for a trace's
// header: loaded here once more, since the trace begins before the update loads it.
TraceFirmware PackageFirmware(const std::string& programDir);

}  // namespace qmd::cli
