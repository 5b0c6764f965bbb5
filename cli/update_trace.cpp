/*
 * Sets up `--trace` for an update and works out the firmware named in the trace's header.
 * StartUpdateTrace makes the trace writer first and then wraps the real port access in a recorder
 * that writes to it. PackageFirmware reads the package's control file and prepares its firmware so
 * that the header can give the file's name and CRC.
 */
#include "cli/update_trace.h"

#include "base/paths.h"
#include "image/sent_window.h"
#include "update/control_settings.h"
#include "update/update_command.h"

namespace qmd::cli {

std::optional<UpdateTrace> StartUpdateTrace(const std::string& path, const std::string& programDir,
                                            Clock& clock, PortAccess& inner,
                                            DeviceNamer deviceName, std::string& error,
                                            const TraceFirmware& firmware) {
  UpdateTrace trace;
  trace.writer = TraceWriter::Create(path, clock, "qmd318 update", error, firmware,
                                     PackageFilesInUse(programDir));
  // If the writer cannot be created, nothing is returned, and `error` holds what
  // TraceWriter::Create put in it.
  if (!trace.writer) return std::nullopt;
  // The recorder keeps a reference to `*trace.writer`. Because the writer sits on the heap, that
  // reference stays valid when `trace` is moved into the optional.
  trace.ports = std::make_unique<RecordingPortAccess>(inner, *trace.writer, std::move(deviceName));
  return trace;
}

TraceFirmware PackageFirmware(const std::string& programDir) {
  ControlSettings settings;
  // If the control file cannot be read, the firmware is left empty, with no name and no CRC.
  if (ReadControlFile(JoinPath(programDir, kControlFileName), settings) < 0) return {};
  TraceFirmware firmware;
  firmware.name = settings.firmwareFileName;
  const PreparedFirmware prepared = PrepareFirmware(programDir, settings);
  // The CRC is filled in only when preparation reports no failure; otherwise only the name is
  // known.
  if (prepared.failureText == 0) firmware.crc32 = SentWindowFigures(*prepared.image).crc32;
  return firmware;
}

}  // namespace qmd::cli
