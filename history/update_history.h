#pragma once
// What a front end (the dialog, the terminal program, the bench) leaves in
// the user's history: a row when the logger's port opens, kept current block
// by block, ended from the same record as the report's. The history never
// stops an update: when it cannot be opened or written, one warning, and the
// update goes on.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "link/port_discovery.h"
#include "link/wall_time.h"
#include "signing/package_check.h"
#include "update/update_command.h"
#include "update/update_record.h"

namespace qmd {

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

// What the history knows of a logger's last update, for a front end to say
// in its own words.
struct LoggerLastUpdate {
  enum class Ending { Completed, Failed, Stopped, NotStarted, UnderWay, Interrupted };
  WallTime start;
  std::string firmware;  // its #PV, else its #FN
  Ending ending = Ending::Interrupted;
  std::string reason;    // the reason code of an ended one; empty: none
  int blocks = 0;        // the blocks it reached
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
  // The last update of this logger (by serial, else USB location); none
  // when the history knows nothing of it.
  virtual std::optional<LoggerLastUpdate> LastUpdate(const UsbPortDetails& where) = 0;
  // The time ("15:37") another run completed the logger in USB device
  // `where` while it stayed plugged in; none when it has not.
  virtual std::optional<std::string> CompletedWhilePlugged(const UsbPortDetails& where) = 0;
};

// Writes the history's row as the logger's port opens, and keeps it. With
// no history (null) it only passes the calls on.
class HistoryPortAccess final : public PortAccess {
 public:
  // Runs once, as the port opens (with a history or not): what the row starts with.
  using Describe = std::function<HistoryStart(int portNumber)>;
  HistoryPortAccess(PortAccess& inner, UpdateHistory* history, Describe describe,
                    std::string recordId);

  int FindDevicePort() override { return inner_.FindDevicePort(); }
  int OpenDevicePort(int portNumber, SerialPort& port) override;
  std::vector<PortProbe> RefusedPorts() const override { return inner_.RefusedPorts(); }

  void Progress(int blocks);
  // Ends the row, if one was begun, with the update's record.
  void End(const ReportRecord& record);

 private:
  PortAccess& inner_;
  UpdateHistory* history_;
  Describe describe_;
  std::string recordId_;
  bool described_ = false;
  std::int64_t row_ = 0;
};

}  // namespace qmd
