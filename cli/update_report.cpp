/*
 * Turns one ReportRecord, together with the facts of its run, into a single JSON line, and appends
 * that line to the report file. FormatReportRecord fixes the field order and turns empty or absent
 * values into null. RecordLabel names a record briefly for messages about lost records.
 * UpdateReport only adds lines to its RecordFile; Create must succeed before Append can be used.
 */
#include "cli/update_report.h"

#include <cstdio>
#include <nlohmann/json.hpp>

#include "link/port_holder.h"
#include "link/serial_port.h"
#include "resources/catalogue.h"

namespace qmd::cli {
namespace {

using Json = nlohmann::ordered_json;

// Writes two lowercase hex digits per byte, so {0x0a, 0xff} becomes "0aff". The buffer is three
// bytes long to hold the terminating null that snprintf writes.
std::string Hex(const std::vector<std::uint8_t>& bytes) {
  std::string text;
  char two[3];
  for (const std::uint8_t b : bytes) {
    std::snprintf(two, sizeof two, "%02x", b);
    text += two;
  }
  return text;
}

// An empty text becomes JSON null rather than "".
Json TextOrNull(const std::string& text) { return text.empty() ? Json() : Json(text); }

}  // namespace

std::string FormatReportRecord(const ReportRecord& record, const RunFacts& run) {
  // ordered_json keeps the keys in the order they are set here, so every line lists its fields in
  // the same order.
  Json json;
  json["format"] = kReportFormatName;
  json["version"] = kReportFormatVersion;
  json["updater"] = "qmd318 " QMD_VERSION;
  json["id"] = record.id;
  json["run"] = run.runId;
  json["bench"] = run.bench;
  json["user"] = TextOrNull(run.user);
  // A port number of 0 means the record has no numbered port, so both "port" and "port_name" are
  // null and "device" alone identifies it.
  json["port"] = record.portNumber == 0 ? Json() : Json(record.portNumber);
  json["port_name"] = record.portNumber == 0 ? Json() : Json(PortLabel(record.portNumber));
  json["device"] = record.device;
  json["location"] = TextOrNull(record.location);
  json["serial"] = TextOrNull(record.serial);
  json["start"] = IsoLocalTime(record.start, true);
  json["end"] = IsoLocalTime(record.end, true);
  json["result"] = ResultName(record.result);
  json["reason"] = record.reason == UpdateReason::None ? Json() : Json(ReasonCode(record.reason));
  json["holder"] = TextOrNull(record.holder);
  json["box"] = record.box ? Json(*record.box) : Json();
  json["last_log_line"] = TextOrNull(record.lastLogLine);
  json["blocks"] = record.blocks;
  json["pv"] = record.versionLabel;
  json["fn"] = record.firmwareFile;
  if (record.crc32) {
    json["crc32"] = CrcText(*record.crc32);
  } else {
    json["crc32"] = nullptr;
  }
  // An empty identity is written as null, not as an empty hex string.
  json["identity"] = record.identity.empty() ? Json() : Json(Hex(record.identity));
  json["log"] = TextOrNull(record.logPath);
  json["trace"] = TextOrNull(record.tracePath);
  // Packages are not signed yet: the field is there for when they are.
  json["signature"] = nullptr;
  // Texts come from files and devices: a byte that is not UTF-8 must not lose the record.
  return json.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

// For example "R12 (COM7, <start>)"; the device path is used instead when there is no port number.
std::string RecordLabel(const ReportRecord& record) {
  const std::string where = record.portNumber == 0 ? record.device : PortLabel(record.portNumber);
  return record.id + " (" + where + ", " + IsoLocalTime(record.start) + ")";
}

std::unique_ptr<UpdateReport> UpdateReport::Create(const std::string& path, std::string& error,
                                                   std::vector<std::string> inUse, RunFacts run) {
  RecordFile file = RecordFile::Open(path, error, std::move(inUse));
  // When the file cannot be opened, `error` has been set by RecordFile::Open and no report is
  // made.
  if (!file.IsOpen()) return nullptr;
  return std::make_unique<UpdateReport>(std::move(file), path, std::move(run));
}

bool UpdateReport::Append(const ReportRecord& record, std::string* why) {
  // The file's lock keeps out other programs and this one's other threads alike.
  return file_.Append(FormatReportRecord(record, run_), why);
}

}  // namespace qmd::cli
