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
#include "link/port_discovery.h"
#include "link/wall_time.h"
#include "update/update_command.h"
#include "update/update_reason.h"

namespace qmd::cli {

inline constexpr const char* kReportFormatName = "qmd318-report";
inline constexpr int kReportFormatVersion = 2;

// What every record of one run shares.
struct RunFacts {
  std::string runId;  // random, one per run
  std::string bench;  // --bench NAME, else the host name
  std::string user;
};

// The run's facts on this machine; `benchName` (--bench) in place of the host name.
RunFacts ThisRun(const std::optional<std::string>& benchName);

struct ReportRecord {
  std::string id;  // random, one per record; made by RecordOfUpdate and RecordOfRefusedPort
  int portNumber = 0;  // 0: not known (--port named the device)
  std::string device;
  std::string location;  // empty: not known
  std::string serial;    // empty: the device has none
  std::string holder;    // a busy port: the program holding it; empty: not known
  WallTime start;
  WallTime end;
  UpdateResult result = UpdateResult::NotStarted;
  UpdateReason reason = UpdateReason::None;
  std::optional<std::uint16_t> box;  // the failure's box; none when no box told of a fault
  std::string lastLogLine;
  int blocks = 0;
  std::string versionLabel;  // the control file's #PV
  std::string firmwareFile;  // the control file's #FN
  std::optional<std::uint32_t> crc32;     // of the sent window; none when no firmware loaded
  std::vector<std::uint8_t> identity;     // the identification's data bytes; empty: no answer
  std::string logPath;                    // empty: no log
  std::string tracePath;                  // empty: not recorded
  std::string signature;  // the package's status (SignatureRecord); empty: not known
};

// Every record of an update is made here, from what the update leaves in its
// outcome, state and settings; the front end adds where and when.
ReportRecord RecordOfUpdate(const UpdateOutcome& outcome, const UpdaterState& state,
                            const ControlSettings& settings, const std::string& logPath);

// Where the update ran: the port's device and USB socket, and for a busy
// port who holds it.
void SetWhere(ReportRecord& record, const std::string& device, const UsbPortDetails& where);

// A logger port discovery saw that did not open: an update that did not start.
ReportRecord RecordOfRefusedPort(const PortProbe& probe, const std::string& device,
                                 const UsbPortDetails& where, const ControlSettings& settings,
                                 WallTime when, const PackageVerdict& package);

// The record as one JSON line, newline included.
std::string FormatReportRecord(const ReportRecord& record, const RunFacts& run);

// The words the records and the history share: an update's result, and a
// CRC-32 as eight lower-case hex digits.
const char* ResultName(UpdateResult result);
std::string CrcText(std::uint32_t crc);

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
