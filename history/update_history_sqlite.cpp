// The history in SQLite.
#include <chrono>
#include <mutex>

#include "history/history_db.h"
#include "history/history_place.h"
#include "history/update_history.h"

namespace qmd {
namespace {

std::int64_t MsOf(WallTime time) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
}

// Maps the stored result text to an Ending; "running", empty or any other text count as
// Interrupted here, and LastUpdate may turn a running row into UnderWay.
LoggerLastUpdate::Ending EndingOf(const std::string& result) {
  using Ending = LoggerLastUpdate::Ending;
  if (result == "completed") return Ending::Completed;
  if (result == "failed") return Ending::Failed;
  if (result == "stopped") return Ending::Stopped;
  if (result == "not_started") return Ending::NotStarted;
  // A row that never ended: an update cut off, unless it is one still running.
  return Ending::Interrupted;
}

class SqliteHistory final : public UpdateHistory {
 public:
  // The boot id is read once, when the history opens; it is stamped on each new row and compared
  // in LastUpdate and CompletedWhilePlugged.
  SqliteHistory(std::unique_ptr<history::HistoryDb> db, RunFacts run, Warn warn)
      : db_(std::move(db)), run_(std::move(run)), warn_(std::move(warn)), boot_(history::CurrentBoot()) {}

  // The entry is filled before the lock is taken, so only the database call is serialized; a
  // failed write returns row 0, which Progress and End skip.
  std::int64_t Begin(const HistoryStart& start, const std::string& recordId) override {
    history::Entry entry;
    entry.recordId = recordId;
    entry.runId = run_.runId;
    entry.bench = run_.bench;
    entry.user = run_.user;
    entry.port = start.portNumber;
    entry.device = start.device;
    entry.location = start.where.location;
    entry.serial = start.where.serial;
    entry.usbDevice = start.where.deviceId;
    entry.boot = boot_;
    entry.pid = history::CurrentProcessId();
    entry.startMs = MsOf(std::chrono::system_clock::now());
    entry.versionLabel = start.versionLabel;
    entry.firmwareFile = start.firmwareFile;
    if (start.crc32) entry.crc32 = CrcText(*start.crc32);
    entry.dryRun = start.dryRun;
    entry.signature = start.signature;
    const std::lock_guard lock(mutex_);
    return Checked(db_->Begin(entry)).value_or(0);
  }

  void Progress(std::int64_t row, int blocks) override {
    if (row == 0) return;
    const std::lock_guard lock(mutex_);
    Checked(db_->Progress(row, blocks));
  }

  // Only the ending fields are set; version, file and CRC are written again from the record, as
  // the report has them.
  void End(std::int64_t row, const ReportRecord& record) override {
    if (row == 0) return;
    history::Entry ended;
    ended.result = ResultName(record.result);
    // UpdateReason::None stores no reason, leaving the reason empty.
    if (record.reason != UpdateReason::None) ended.reason = std::string(ReasonCode(record.reason));
    if (record.box) ended.box = *record.box;
    ended.blocks = record.blocks;
    ended.endMs = MsOf(record.end);
    ended.versionLabel = record.versionLabel;
    ended.firmwareFile = record.firmwareFile;
    if (record.crc32) ended.crc32 = CrcText(*record.crc32);
    const std::lock_guard lock(mutex_);
    Checked(db_->End(row, ended));
  }

  std::optional<LoggerLastUpdate> LastUpdate(const UsbPortDetails& where) override {
    const std::lock_guard lock(mutex_);
    const std::optional<history::Entry> last = db_->LastOf(where.serial, where.location);
    if (!last) return std::nullopt;
    LoggerLastUpdate said;
    said.start = WallTime(std::chrono::milliseconds(last->startMs));
    // The version label is preferred; the file name stands in when there is no label.
    said.firmware = last->versionLabel.empty() ? last->firmwareFile : last->versionLabel;
    said.ending = EndingOf(last->result);
    // A running row is UnderWay only when it was written in this same boot by a process that still
    // exists; a row left by an earlier boot or a vanished process stays Interrupted.
    if (last->result == "running" && last->boot == boot_ && history::ProcessRuns(last->pid)) {
      said.ending = LoggerLastUpdate::Ending::UnderWay;
    }
    said.reason = last->reason;
    said.blocks = last->blocks;
    return said;
  }

  // A database that could not be read gives {false, none}; a read that found no sequence for the
  // model gives the default reading; otherwise the highest sequence.
  FloorReading Highest(std::string_view model) const override {
    const std::lock_guard lock(mutex_);
    bool read = false;
    const auto highest = db_->HighestSequence(std::string(model), &read);
    if (!read) return {false, std::nullopt};
    if (!highest) return {};
    return {true, static_cast<std::uint64_t>(*highest)};
  }

  void Raise(std::string_view model, std::uint64_t sequence) override {
    const std::lock_guard lock(mutex_);
    Checked(db_->RaiseSequence(std::string(model), static_cast<std::int64_t>(sequence)));
  }

  std::optional<std::string> CompletedWhilePlugged(const UsbPortDetails& where) override {
    const std::lock_guard lock(mutex_);
    const auto done = db_->CompletedWhilePlugged(where.deviceId, boot_);
    // Nothing when no such row exists or it has no end time.
    if (!done || !done->endMs) return std::nullopt;
    // The ISO local time is cut to its hour and minute, as in 15:37.
    return IsoLocalTime(WallTime(std::chrono::milliseconds(*done->endMs))).substr(11, 5);
  }

 private:
  // One warning for the whole run; the update goes on.
  template <typename T>
  T Checked(T result) {
    // Only the first failure warns; the result passes through unchanged, so Begin still turns a
    // failure into row 0.
    if (!result && !warned_) {
      warned_ = true;
      warn_("the history could not be written; the update goes on");
    }
    return result;
  }

  // Mutable so that the const Highest can lock it; every database call is made under it.
  mutable std::mutex mutex_;
  std::unique_ptr<history::HistoryDb> db_;
  RunFacts run_;
  Warn warn_;
  std::string boot_;
  bool warned_ = false;
};

}  // namespace

std::unique_ptr<UpdateHistory> UpdateHistory::Open(const std::string& path, RunFacts run,
                                                   Warn warn) {
  // An empty path asks for the platform's default place, which may itself be empty.
  const std::string file = path.empty() ? history::DefaultHistoryPath() : path;
  std::string error, warning;
  auto db = file.empty() ? nullptr : history::HistoryDb::Open(file, error, warning);
  // A warning from opening is passed on even when the database then opens.
  if (!warning.empty()) warn(warning);
  // Failure gives null, not an exception: the update goes on without a history after one warning
  // saying why.
  if (!db) {
    warn((file.empty() ? std::string("no place for the history") : error) +
         "; the update goes on without a history");
    return nullptr;
  }
  return std::make_unique<SqliteHistory>(std::move(db), std::move(run), std::move(warn));
}

}  // namespace qmd
