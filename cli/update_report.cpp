#include "cli/update_report.h"

#include <cstdio>
#include <nlohmann/json.hpp>

#include "link/serial_port.h"
#include "image/sent_window.h"
#include "link/wall_time.h"

namespace qmd::cli {
namespace {

using Json = nlohmann::ordered_json;


const char* ResultName(UpdateResult result) {
  switch (result) {
    case UpdateResult::Completed: return "completed";
    case UpdateResult::Failed: return "failed";
    case UpdateResult::Stopped: return "stopped";
    case UpdateResult::NotStarted: break;
  }
  return "not started";
}

std::string Hex(const std::vector<std::uint8_t>& bytes) {
  std::string text;
  char two[3];
  for (const std::uint8_t b : bytes) {
    std::snprintf(two, sizeof two, "%02x", b);
    text += two;
  }
  return text;
}

Json TextOrNull(const std::string& text) { return text.empty() ? Json() : Json(text); }

bool IsResultLine(const std::string& line) {
  return line == "Update completed." || line == "Update unsuccessful." || line == kStoppedByUserLine;
}

}  // namespace

ReportRecord RecordOfUpdate(const UpdateOutcome& outcome, const UpdaterState& state,
                            const ControlSettings& settings, const std::string& logPath) {
  ReportRecord record;
  record.portNumber = outcome.portNumber;
  record.result = outcome.result;
  record.failureBox = outcome.failureBox;
  record.blocks = state.blocksDone;
  record.versionLabel = settings.versionLabel;
  record.firmwareFile = settings.firmwareFileName;
  record.logPath = logPath;
  // The line that says what happened last, not the result line the command adds.
  const auto& lines = state.updateLog.lines();
  for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
    if (IsResultLine(*line)) continue;
    record.lastLogLine = *line;
    break;
  }
  return record;
}

std::string FormatReportRecord(const ReportRecord& record) {
  Json json;
  json["format"] = kReportFormatName;
  json["version"] = kReportFormatVersion;
  json["updater"] = "qmd318 " QMD_VERSION;
  json["port"] = record.portNumber == 0 ? Json() : Json(record.portNumber);
  json["port_name"] = record.portNumber == 0 ? Json() : Json(PortLabel(record.portNumber));
  json["device"] = record.device;
  json["location"] = TextOrNull(record.location);
  json["serial"] = TextOrNull(record.serial);
  json["start"] = IsoLocalTime(record.start);
  json["end"] = IsoLocalTime(record.end);
  json["result"] = ResultName(record.result);
  json["box"] = record.failureBox == 0 ? Json() : Json(record.failureBox);
  json["last_log_line"] = record.lastLogLine;
  json["blocks"] = record.blocks;
  json["pv"] = record.versionLabel;
  json["fn"] = record.firmwareFile;
  if (record.crc32) {
    char crc[9];
    std::snprintf(crc, sizeof crc, "%08x", *record.crc32);
    json["crc32"] = crc;
  } else {
    json["crc32"] = nullptr;
  }
  json["identity"] = record.identity.empty() ? Json() : Json(Hex(record.identity));
  json["log"] = TextOrNull(record.logPath);
  // Texts come from files and devices: a byte that is not UTF-8 must not lose the record.
  return json.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

std::unique_ptr<UpdateReport> UpdateReport::Create(const std::string& path, std::string& error,
                                                   std::vector<std::string> inUse) {
  TraceFile file = TraceFile::Create(path, error, std::move(inUse));
  if (!file.IsOpen()) return nullptr;
  return std::make_unique<UpdateReport>(std::move(file));
}

bool UpdateReport::Append(const ReportRecord& record) {
  const std::string line = FormatReportRecord(record);
  const std::lock_guard lock(mutex_);
  if (ok_ && !file_.Append(line)) ok_ = false;
  return ok_;
}

}  // namespace qmd::cli
