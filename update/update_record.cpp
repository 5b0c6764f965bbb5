/*
 * Builds the record of one update from its outcome, state and settings, so every front end reports
 * the same result, reason, box, block count and last log line. The front end then calls SetWhere
 * and sets start and end; RecordOfRefusedPort does all of this for a port that never opened, from
 * an outcome holding only the open's result. SentFirmwareCrc checksums the same image the sequence
 * wrote, and ResultName and CrcText give the words records share.
 */
#include "update/update_record.h"

#include <cstdio>

#include "base/who_where.h"
#include "image/firmware_image.h"
#include "image/sent_window.h"
#include "link/port_holder.h"
#include "resources/catalogue.h"

namespace qmd {
namespace {

// Exact texts of the closing lines the command appends, skipped so the record shows the step
// before them.
bool IsResultLine(const std::string& line) {
  return line == "Update completed." || line == "Update unsuccessful." || line == kStoppedByUserLine;
}

}  // namespace

const char* ResultName(UpdateResult result) {
  switch (result) {
    case UpdateResult::Completed: return "completed";
    case UpdateResult::Failed: return "failed";
    case UpdateResult::Stopped: return "stopped";
    case UpdateResult::NotStarted: break;
  }
  return "not_started";
}

// Nine bytes: eight digits and the terminator; 0x1f becomes "0000001f".
std::string CrcText(std::uint32_t crc) {
  char text[9];
  std::snprintf(text, sizeof text, "%08x", crc);
  return text;
}

// A --bench name replaces the host name; the run id is fresh on each call.
RunFacts ThisRun(const std::optional<std::string>& benchName) {
  return {RandomId(), benchName ? *benchName : HostName(), UserName()};
}

ReportRecord RecordOfUpdate(const UpdateOutcome& outcome, const UpdaterState& state,
                            const ControlSettings& settings, const std::string& logPath) {
  ReportRecord record;
  record.id = RandomId();
  record.portNumber = outcome.portNumber;
  // A port that did not open: nothing reached the logger.
  record.result = outcome.failure.openResult != kCommOk ? UpdateResult::NotStarted : outcome.result;
  record.reason = ReasonOf(outcome, state.blocksTotal);
  record.box = RecordedBox(outcome);
  record.blocks = state.blocksDone;
  record.versionLabel = settings.versionLabel;
  record.firmwareFile = settings.firmwareFileName;
  record.logPath = logPath;
  if (outcome.result == UpdateResult::Stopped) {
    // What the stop brought about (a block that got no answer) is no fault to report.
    record.lastLogLine = kStoppedByUserLine;
  } else {
    // The line that says what happened last, not the result line the command adds.
    const auto& lines = state.updateLog.lines();
    // Walks back from the newest line; a log holding only result lines leaves lastLogLine empty.
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
      if (IsResultLine(*line)) continue;
      record.lastLogLine = *line;
      break;
    }
  }
  return record;
}

void SetWhere(ReportRecord& record, const std::string& device, const UsbPortDetails& where) {
  record.device = device;
  record.location = where.location;
  record.serial = where.serial;
  // Relies on RecordOfUpdate having set the reason, so the holder is looked up only for a busy
  // port.
  if (record.reason == UpdateReason::Busy) record.holder = PortHolder(device);
}

ReportRecord RecordOfRefusedPort(const PortProbe& probe, const std::string& device,
                                 const UsbPortDetails& where, const ControlSettings& settings,
                                 WallTime when) {
  UpdateOutcome outcome;
  outcome.portNumber = probe.portNumber;
  outcome.failure.openResult = probe.result;
  outcome.failure.openRefusal = probe.refusal;
  UpdaterState state;
  ReportRecord record = RecordOfUpdate(outcome, state, settings, {});
  SetWhere(record, device, where);
  // Start and end are one instant: no update ran.
  record.start = when;
  record.end = when;
  return record;
}

std::optional<std::uint32_t> SentFirmwareCrc(const UpdateOutcome& outcome,
                                             const UpdaterState& state) {
  // These boxes mean no usable image was loaded, so there is nothing to checksum.
  if (outcome.failureBox == msg::kConversionError || outcome.failureBox == msg::kFirmwareFileError) {
    return std::nullopt;
  }
  // A checked package's firmware was converted before the port was opened.
  const FirmwareImage& written =
      state.preparedFirmware ? *state.preparedFirmware->image : *state.firmwareImage;
  // A blank image gives no CRC, matching the conversion error it causes.
  if (IsImageBlank(written)) return std::nullopt;
  return SentWindowFigures(written).crc32;
}

}  // namespace qmd
