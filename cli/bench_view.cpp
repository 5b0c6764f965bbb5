#include "cli/bench_view.h"

#include "cli/failure_reason.h"
#include "cli/port_problem.h"
#include "cli/words.h"
#include "resources/catalogue.h"

namespace qmd::cli {
namespace {

std::string_view FirstLine(std::string_view text) { return text.substr(0, text.find('\n')); }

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
  if (!refusal.empty()) display_.Message(streams_.err, refusal);
  display_.Message(verdict.Accepted() ? streams_.out : streams_.err,
                   "Package: " + PackageStatusLine(verdict));
}

void BenchView::NoLoggerConnected() { display_.Message(streams_.err, LoadText(msg::kNotConnected)); }

void BenchView::WatchStarted() { display_.Message(streams_.out, Say(Word::UpdatingEvery)); }

void BenchView::PortRefused(const PortProbe& probe, const std::string& device, bool leftAlone) {
  std::string hint = PortProblemHint(probe.portNumber, device, probe.refusal);
  if (hint.empty()) return;
  if (leftAlone) hint += Say(Word::WatchLeavesLogger);
  hint.pop_back();
  display_.Message(streams_.err, hint);
}

void BenchView::AwakeRefused(const std::string& whyNot) {
  display_.Message(streams_.err, Say(Word::AwakeFailedAll, {whyNot}));
}

void BenchView::GroupStarting(const std::vector<gang::StartedUpdate>& loggers) {
  std::string names;
  for (const gang::StartedUpdate& logger : loggers) {
    const std::string port = PortLabel(logger.portNumber);
    if (!names.empty()) names += Say(Word::ListSeparator);
    names += logger.where.location.empty()
                 ? Say(Word::LoggerOnPort, {port, logger.device})
                 : Say(Word::LoggerOnPortAt, {port, logger.device, logger.where.location});
  }
  display_.Message(streams_.out, Say(Word::UpdatingPorts, {names}));
  // The gang numbers its rows in the order started, as the display does.
  for (const gang::StartedUpdate& logger : loggers) {
    display_.AddRow(logger.portNumber, logger.device, logger.where.location, logger.logPath);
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
  if (report_ != nullptr) {
    ReportRecord record =
        RecordOfUpdate(update.outcome, update.state, update.settings, logger.logPath);
    record.device = logger.device;
    record.location = logger.where.location;
    record.serial = logger.where.serial;
    record.start = update.start;
    record.end = update.end;
    record.crc32 = update.firmwareCrc;
    record.identity = update.identity;
    if (!report_->Append(record)) display_.Message(streams_.err, Say(Word::ReportIncomplete));
  }
  display_.Finish(logger.row, PhaseOfResult(update.outcome.result), update.state.blocksDone,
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
