#pragma once
// `qmd318 update --report FILE`: one JSON line per logger update, added as
// each update ends (format in docs/report-format.md, schema in
// docs/report-schema.json).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/record_file.h"
#include "update/update_record.h"

namespace qmd::cli {

inline constexpr const char* kReportFormatName = "qmd318-report";
inline constexpr int kReportFormatVersion = 2;

// The record as one JSON line, newline included.
std::string FormatReportRecord(const ReportRecord& record, const RunFacts& run);

// How a lost record is named to the user: its id, port (or device) and start.
std::string RecordLabel(const ReportRecord& record);

// The report's file, added to and never emptied. Each record reaches the file
// in one write under a lock on it as its update ends, so a run killed half way
// keeps the records of the updates that ended, and runs sharing the file
// never write over each other's records.
class UpdateReport {
 public:
  // Nothing (and `error` set) when the file cannot be opened or created.
  // Through the output opener: never over one of `inUse` (the package's files).
  static std::unique_ptr<UpdateReport> Create(const std::string& path, std::string& error,
                                              std::vector<std::string> inUse = {},
                                              RunFacts run = ThisRun(std::nullopt));

  UpdateReport(RecordFile file, std::string path, RunFacts run)
      : file_(std::move(file)), path_(std::move(path)), run_(std::move(run)) {}

  const std::string& path() const { return path_; }
  const RunFacts& run() const { return run_; }

  // From any thread. False, with `why`, when the record is not in the file
  // (the file still ends on a whole line).
  bool Append(const ReportRecord& record, std::string* why = nullptr);

 private:
  RecordFile file_;
  std::string path_;
  RunFacts run_;
};

}  // namespace qmd::cli
