#include "cli/update_report.h"

#include <cstdio>
#include <nlohmann/json.hpp>

namespace qmd::cli {
namespace {

using Json = nlohmann::ordered_json;

// A fact of the record as JSON: null, a number or a text.
struct ToJson {
  Json operator()(std::monostate) const { return nullptr; }
  Json operator()(std::int64_t number) const { return number; }
  Json operator()(const std::string& text) const { return text; }
};

}  // namespace

std::string FormatReportRecord(const ReportRecord& record, const RunFacts& run) {
  Json json;
  json["format"] = kReportFormatName;
  json["version"] = kReportFormatVersion;
  for (const RecordField& field : RecordFields(record, run)) {
    json[field.name] = std::visit(ToJson{}, field.value);
  }
  // Texts come from files and devices: a byte that is not UTF-8 must not lose the record.
  return json.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

std::unique_ptr<UpdateReport> UpdateReport::Create(const std::string& path, std::string& error,
                                                   std::vector<std::string> inUse, RunFacts run) {
  RecordFile file = RecordFile::Open(path, error, std::move(inUse));
  if (!file.IsOpen()) return nullptr;
  return std::make_unique<UpdateReport>(std::move(file), path, std::move(run));
}

bool UpdateReport::Append(const ReportRecord& record, std::string* why) {
  // The file's lock keeps out other programs and this one's other threads alike.
  return file_.Append(FormatReportRecord(record, run_), why);
}

}  // namespace qmd::cli
