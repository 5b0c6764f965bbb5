#pragma once
// What the terminal program leaves in the user's history: a row when the
// logger's port opens, kept current block by block, ended from the same
// record as the report's. The history never stops an update: when it cannot
// be opened or written, one warning, and the update goes on.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "cli/update_report.h"
#include "signing/package_check.h"

namespace qmd::cli {

// Where the update runs, as the history keeps it.
struct HistoryStart {
  int portNumber = 0;
  std::string device;
  UsbPortDetails where;
  std::string versionLabel;
  std::string firmwareFile;
  std::optional<std::uint32_t> crc32;
  bool dryRun = false;
  std::string signature;  // the package's status (SignatureRecord)
};

// Also the floor of the package sequences this machine accepted, kept in the
// same database: read before an update, raised after one completed.
class UpdateHistory : public SequenceFloor {
 public:
  using Warn = std::function<void(const std::string&)>;

  // `path` empty: the user's own history. Null when there is none to write
  // (said once through `warn`).
  static std::unique_ptr<UpdateHistory> Open(const std::string& path, RunFacts run, Warn warn);
  virtual ~UpdateHistory() = default;

  // Each from any thread; a row id of 0 (a row that could not be written) is ignored.
  virtual std::int64_t Begin(const HistoryStart& start, const std::string& recordId) = 0;
  virtual void Progress(std::int64_t row, int blocks) = 0;
  virtual void End(std::int64_t row, const ReportRecord& record) = 0;
  // "last updated 2026-12-10 14:02 with Ver 2.00: interrupted at block 31", or
  // empty when the history knows nothing of this logger (by serial, else location).
  virtual std::string LastUpdate(const UsbPortDetails& where) = 0;
  // The time another run completed the logger in USB device `where` while
  // it stayed plugged in; none when it has not.
  virtual std::optional<std::string> CompletedWhilePlugged(const UsbPortDetails& where) = 0;
};

}  // namespace qmd::cli
