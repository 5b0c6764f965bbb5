/*
 * Shows the gang's events on the terminal. Each callback turns one event into messages, progress
 * rows, journal entries, report records and history rows. GroupStarting fills three vectors
 * indexed by the gang's row: display row, history row and record id. Those vectors and the checked
 * package verdict are guarded by rowsMutex_. A row must therefore have gone through GroupStarting
 * before PhaseChanged, BlocksWritten or UpdateEnded name it, or the .at lookups throw. Records
 * pass through Record, which journals first and then appends to the report when there is one.
 */
#include "cli/bench_view.h"

#include "base/paths.h"
#include "cli/failure_reason.h"
#include "cli/last_update.h"
#include "cli/port_problem.h"
#include "base/who_where.h"
#include "cli/words.h"
#include "update/update_journal.h"
#include "resources/catalogue.h"

namespace qmd::cli {
namespace {

// With no newline, find gives npos and substr reads to the end, so the whole text comes back;
// "a\nb" gives "a".
std::string_view FirstLine(std::string_view text) { return text.substr(0, text.find('\n')); }

// Completed and Stopped keep their own phases; every other result shows as Failed.
LoggerPhase PhaseOfResult(UpdateResult result) {
  if (result == UpdateResult::Completed) return LoggerPhase::Completed;
  if (result == UpdateResult::Stopped) return LoggerPhase::Stopped;
  return LoggerPhase::Failed;
}

}  // namespace

void BenchView::ControlFileFaulty() {
  display_.Message(streams_.err, LoadText(msg::kControlFileFaulty));
}

void BenchView::PackageChecked(const PackageVerdict& verdict, const std::string& refusal) {
  {
    const std::lock_guard lock(rowsMutex_);
    // Written under rowsMutex_, which Package() and GroupStarting also hold when they read it.
    package_ = verdict;
  }
  if (!verdict.Accepted()) {
    // The gate read this control file before it refused the package.
    ControlSettings settings;
    // The control file is read again only to give the journal entry its settings; the read's
    // result is not checked, so settings stay as ReadControlFile leaves them.
    ReadControlFile(JoinPath(programDir_, kControlFileName), settings);
    JournalPackageRefused(verdict, settings, programDir_, run_);
  }
  if (!refusal.empty()) {
    display_.Message(streams_.err, refusal);
    // No logger is touched: one report record for the run, which says why
    // (the journal's entry for it is the one above).
    UpdateOutcome outcome;
    outcome.package = verdict;
    // State, settings and log path are all empty: the record carries only the verdict, with start
    // and end both set to the same instant.
    ReportRecord record = RecordOfUpdate(outcome, UpdaterState(), ControlSettings(), {});
    record.start = record.end = std::chrono::system_clock::now();
    AppendToReport(record);
  }
  // An accepted package's status line goes to stdout, any other to stderr.
  display_.Message(verdict.Accepted() ? streams_.out : streams_.err,
                   "Package: " + PackageStatusLine(verdict));
}

void BenchView::NoLoggerConnected() { display_.Message(streams_.err, LoadText(msg::kNotConnected)); }

void BenchView::WatchStarted() { display_.Message(streams_.out, Say(Word::UpdatingEvery)); }

PackageVerdict BenchView::Package() {
  const std::lock_guard lock(rowsMutex_);
  return package_;
}

std::int64_t BenchView::HistoryRow(int gangRow) {
  const std::lock_guard lock(rowsMutex_);
  // .at throws std::out_of_range for a gang row that GroupStarting has not sized the vectors for.
  return historyRows_.at(static_cast<std::size_t>(gangRow));
}

void BenchView::DoneElsewhere(int portNumber, const std::string& when) {
  display_.Message(streams_.err, Say(Word::DoneElsewhere, {PortLabel(portNumber), when}));
}

int BenchView::DisplayRow(int gangRow) {
  const std::lock_guard lock(rowsMutex_);
  return displayRows_.at(static_cast<std::size_t>(gangRow));
}

void BenchView::Record(const ReportRecord& record) {
  JournalUpdateEnded(record, run_);
  AppendToReport(record);
}

void BenchView::AppendToReport(const ReportRecord& record) {
  if (report_ == nullptr) return;
  // A failed append does not stop the run: the record's label, the report path and the reason are
  // shown on stderr.
  if (std::string why; !report_->Append(record, &why)) {
    display_.Message(streams_.err,
                     Say(Word::ReportRecordLost, {RecordLabel(record), report_->path(), why}));
  }
}

void BenchView::PortRefused(const PortProbe& probe, const std::string& device,
                            const UsbPortDetails& where, bool leftAlone) {
  std::string hint = PortProblemHint(probe.portNumber, device, probe.refusal);
  if (!hint.empty()) {
    if (leftAlone) hint += Say(Word::WatchLeavesLogger);
    // Drops the hint's last character, after any watch text was added, as RunBench does with its
    // table before Message, which ends the line itself.
    hint.pop_back();
    display_.Message(streams_.err, hint);
  }
  // A logger left out is a row of the summary and a record, as one updated is.
  const WallTime now = std::chrono::system_clock::now();
  // Package() takes rowsMutex_ itself, and std::mutex is not recursive, so the record must be made
  // before the lock below is taken.
  Record(RecordOfRefusedPort(probe, device, where, {}, now, Package()));
  UpdateOutcome outcome;
  outcome.failure.openResult = probe.result;
  outcome.failure.openRefusal = probe.refusal;
  // Keeps this AddRow from interleaving with GroupStarting's, which adds rows under the same
  // mutex.
  const std::lock_guard lock(rowsMutex_);
  const int row = display_.AddRow(probe.portNumber, device, where.location, {});
  // The refused port shows as a Failed row with 0 blocks and 0 ms.
  display_.Finish(row, LoggerPhase::Failed, 0, 0, kLogWritten, FailureReason(outcome, device));
}

void BenchView::AwakeRefused(const std::string& whyNot) {
  display_.Message(streams_.err, Say(Word::AwakeFailedAll, {whyNot}));
}

void BenchView::GroupStarting(const std::vector<gang::StartedUpdate>& loggers) {
  std::string names;
  for (const gang::StartedUpdate& logger : loggers) {
    const std::string port = PortLabel(logger.portNumber);
    // The separator goes before every name but the first.
    if (!names.empty()) names += Say(Word::ListSeparator);
    names += logger.where.location.empty()
                 ? Say(Word::LoggerOnPort, {port, logger.device})
                 : Say(Word::LoggerOnPortAt, {port, logger.device, logger.where.location});
  }
  display_.Message(streams_.out, Say(Word::UpdatingPorts, {names}));
  // The gang numbers its rows in the order started.
  const std::lock_guard lock(rowsMutex_);
  for (const gang::StartedUpdate& logger : loggers) {
    const auto row = static_cast<std::size_t>(logger.row);
    // Sizing to row + 1 makes index row valid; rows 0 and 1 in one group leave each vector with
    // two entries. Without a history, historyRows_ keeps the zero that resize gives.
    displayRows_.resize(row + 1);
    historyRows_.resize(row + 1);
    recordIds_.resize(row + 1);
    displayRows_[row] =
        display_.AddRow(logger.portNumber, logger.device, logger.where.location, logger.logPath);
    // A fresh id per row goes to the history's Begin here and onto the report record in
    // UpdateEnded, so both name the same update.
    recordIds_[row] = RandomId();
    if (history_ != nullptr) {
      if (const auto last = history_->LastUpdate(logger.where)) {
        display_.Message(streams_.out, PortLabel(logger.portNumber) + ": " + LastUpdateLine(*last));
      }
      // Reads package_ directly because the lock is already held; calling Package() here would
      // lock rowsMutex_ twice.
      historyRows_[row] =
          history_->Begin({logger.portNumber, logger.device, logger.where, {}, {}, {}, false,
                           SignatureRecord(package_)},
                          recordIds_[row]);
    }
  }
}

void BenchView::TraceNotStarted(int, int portNumber, const std::string& error) {
  display_.Message(streams_.err, Say(Word::PortNotRecorded, {PortLabel(portNumber), error}));
}

void BenchView::BoxShown(int, int portNumber, std::string_view text) {
  display_.Message(streams_.err, PortLabel(portNumber) + ": " + std::string(text));
}

void BenchView::UpdateEnded(const gang::EndedUpdate& update) {
  const gang::StartedUpdate& logger = update.logger;
  {
    ReportRecord record =
        RecordOfUpdate(update.outcome, update.state, update.settings, logger.logPath);
    {
      const std::lock_guard lock(rowsMutex_);
      // Only the id lookup holds the lock. HistoryRow and DisplayRow below take it again, so this
      // inner scope must close first.
      record.id = recordIds_.at(static_cast<std::size_t>(logger.row));
    }
    SetWhere(record, logger.device, logger.where);
    record.start = update.start;
    record.end = update.end;
    record.crc32 = update.firmwareCrc;
    record.identity = update.identity;
    record.tracePath = update.tracePath;
    Record(record);
    // The history row is closed only after the record has gone to the journal and report.
    if (history_ != nullptr) history_->End(HistoryRow(logger.row), record);
  }
  display_.Finish(DisplayRow(logger.row), PhaseOfResult(update.outcome.result), update.state.blocksDone,
                  update.elapsedMs, update.outcome.logResult,
                  FailureReason(update.outcome, logger.device));
  if (update.traceIncomplete) {
    display_.Message(streams_.err, Say(Word::TraceOfPortIncomplete, {PortLabel(logger.portNumber)}));
  }
  if (update.outcome.logResult == kLogWriteError) {
    display_.Message(streams_.err, Say(Word::LogFileIncomplete, {logger.logPath}));
  }
}

void BenchView::EndWarned(bool watching) {
  display_.Message(streams_.err, FirstLine(LoadText(msg::kConfirmQuit)));
  display_.Message(streams_.err, Say(Word::UpdatesGoOn));
  if (watching) display_.Message(streams_.err, Say(Word::NoNewLogger));
}

void BenchView::Stopping() { display_.Message(streams_.err, Say(Word::StoppingUpdates)); }

}  // namespace qmd::cli
