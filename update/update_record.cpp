#include "update/update_record.h"

#include <cstdio>

#include "base/who_where.h"
#include "image/sent_window.h"
#include "link/port_holder.h"
#include "link/serial_port.h"
#include "resources/catalogue.h"
#include "update/package_gate.h"

namespace qmd {
namespace {

std::string Hex(const std::vector<std::uint8_t>& bytes) {
  std::string text;
  char two[3];
  for (const std::uint8_t b : bytes) {
    std::snprintf(two, sizeof two, "%02x", b);
    text += two;
  }
  return text;
}

using Value = std::variant<std::monostate, std::int64_t, std::string>;

Value TextOrNull(const std::string& text) { return text.empty() ? Value() : Value(text); }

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

std::string CrcText(std::uint32_t crc) {
  char text[9];
  std::snprintf(text, sizeof text, "%08x", crc);
  return text;
}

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
  record.signature = SignatureRecord(outcome.package);
  if (outcome.result == UpdateResult::Stopped) {
    // What the stop brought about (a block that got no answer) is no fault to report.
    record.lastLogLine = kStoppedByUserLine;
  } else {
    // The line that says what happened last, not the result line the command adds.
    const auto& lines = state.updateLog.lines();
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
  if (record.reason == UpdateReason::Busy) record.holder = PortHolder(device);
}

ReportRecord RecordOfRefusedPort(const PortProbe& probe, const std::string& device,
                                 const UsbPortDetails& where, const ControlSettings& settings,
                                 WallTime when, const PackageVerdict& package) {
  UpdateOutcome outcome;
  outcome.package = package;
  outcome.portNumber = probe.portNumber;
  outcome.failure.openResult = probe.result;
  outcome.failure.openRefusal = probe.refusal;
  UpdaterState state;
  ReportRecord record = RecordOfUpdate(outcome, state, settings, {});
  SetWhere(record, device, where);
  record.start = when;
  record.end = when;
  return record;
}

std::optional<std::uint32_t> WrittenFirmwareCrc(const UpdateOutcome& outcome,
                                                const UpdaterState& state) {
  // A checked package's firmware was converted before the port was opened.
  const FirmwareImage& written =
      state.preparedFirmware ? *state.preparedFirmware->image : *state.firmwareImage;
  if (IsImageBlank(written) || outcome.failureBox == msg::kConversionError ||
      outcome.failureBox == msg::kFirmwareFileError) {
    return std::nullopt;
  }
  return SentWindowFigures(written).crc32;
}

std::vector<RecordField> RecordFields(const ReportRecord& record, const RunFacts& run) {
  const bool numbered = record.portNumber != 0;
  return {
      {"updater", std::string("qmd318 " QMD_VERSION)},
      {"id", record.id},
      {"run", run.runId},
      {"bench", run.bench},
      {"user", TextOrNull(run.user)},
      {"port", numbered ? Value(std::int64_t{record.portNumber}) : Value()},
      {"port_name", numbered ? Value(PortLabel(record.portNumber)) : Value()},
      {"device", record.device},
      {"location", TextOrNull(record.location)},
      {"serial", TextOrNull(record.serial)},
      {"start", IsoLocalTime(record.start, true)},
      {"end", IsoLocalTime(record.end, true)},
      {"result", std::string(ResultName(record.result))},
      {"reason", record.reason == UpdateReason::None ? Value()
                                                     : Value(std::string(ReasonCode(record.reason)))},
      {"holder", TextOrNull(record.holder)},
      {"box", record.box ? Value(std::int64_t{*record.box}) : Value()},
      {"last_log_line", TextOrNull(record.lastLogLine)},
      {"blocks", std::int64_t{record.blocks}},
      {"pv", record.versionLabel},
      {"fn", record.firmwareFile},
      {"crc32", record.crc32 ? Value(CrcText(*record.crc32)) : Value()},
      {"identity", record.identity.empty() ? Value() : Value(Hex(record.identity))},
      {"log", TextOrNull(record.logPath)},
      {"trace", TextOrNull(record.tracePath)},
      {"signature", record.signature.empty() ? Value() : Value(record.signature)},
  };
}

std::string RecordLabel(const ReportRecord& record) {
  const std::string where = record.portNumber == 0 ? record.device : PortLabel(record.portNumber);
  return record.id + " (" + where + ", " + IsoLocalTime(record.start) + ")";
}

}  // namespace qmd
