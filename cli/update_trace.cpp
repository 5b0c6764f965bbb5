#include "cli/update_trace.h"

namespace qmd::cli {

std::optional<UpdateTrace> StartUpdateTrace(const std::string& path, const std::string& programDir,
                                            Clock& clock, PortAccess& inner,
                                            DeviceNamer deviceName, std::string& error) {
  UpdateTrace trace;
  trace.writer =
      TraceWriter::Create(path, clock, "qmd318 update", error, PackageFilesInUse(programDir));
  if (!trace.writer) return std::nullopt;
  trace.ports = std::make_unique<RecordingPortAccess>(inner, *trace.writer, std::move(deviceName));
  return trace;
}

}  // namespace qmd::cli
