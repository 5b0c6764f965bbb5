#pragma once
// `qmd318 update --report FILE`: one JSON line per logger update, written as
// each update ends (format in docs/report-format.md).

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "link/wall_time.h"
#include "trace/trace_file.h"
#include "update/update_command.h"

namespace qmd::cli {

inline constexpr const char* kReportFormatName = "qmd318-report";
inline constexpr int kReportFormatVersion = 1;


struct ReportRecord {
  int portNumber = 0;  // 0: not known (--port named the device)
  std::string device;
  std::string location;  // empty: not known
  std::string serial;    // empty: the device has none
  WallTime start;
  WallTime end;
  UpdateResult result = UpdateResult::NotStarted;
  std::uint16_t failureBox = 0;
  std::string lastLogLine;
  int blocks = 0;
  std::string versionLabel;  // the control file's #PV
  std::string firmwareFile;  // the control file's #FN
  std::optional<std::uint32_t> crc32;     // of the sent window; none when no firmware loaded
  std::vector<std::uint8_t> identity;     // the identification's data bytes; empty: no answer
  std::string logPath;                    // empty: no log
};

// The fields an update leaves in its outcome, state and settings.
ReportRecord RecordOfUpdate(const UpdateOutcome& outcome, const UpdaterState& state,
                            const ControlSettings& settings, const std::string& logPath);

// The record as one JSON line, newline included.
std::string FormatReportRecord(const ReportRecord& record);

// The report's file. Each record reaches the file in one write as its update
// ends, so a run killed half way keeps the records of the updates that ended.
class UpdateReport {
 public:
  // Nothing (and `error` set) when the file cannot be created.
  // Through the output opener: never over one of `inUse` (the package's files).
  static std::unique_ptr<UpdateReport> Create(const std::string& path, std::string& error,
                                              std::vector<std::string> inUse = {});

  explicit UpdateReport(TraceFile file) : file_(std::move(file)) {}

  // From any thread. False once a record could not be written in full.
  bool Append(const ReportRecord& record);

 private:
  std::mutex mutex_;
  TraceFile file_;
  bool ok_ = true;
};

}  // namespace qmd::cli
