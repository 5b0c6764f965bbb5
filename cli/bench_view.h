#pragma once
// The gang shown on a terminal: its rows through MultiProgress, its messages
// in the user's words above them, and each ended update as a record: in the
// journal, and in the --report file and the history when there are.

#include <cstdio>
#include <mutex>
#include <vector>

#include "cli/multi_progress.h"
#include "cli/terminal_ui.h"
#include "history/update_history.h"
#include "cli/update_report.h"
#include "gang/gang_observer.h"

namespace qmd::cli {

class BenchView final : public gang::GangObserver {
 public:
  // `report` may be null (no --report).
  // `history` may be null (none kept).
  // `run`: the records' run facts (the report's, when there is one);
  // `programDir`: the update package's folder.
  BenchView(MultiProgress& display, TerminalStreams streams, UpdateReport* report,
            UpdateHistory* history = nullptr, RunFacts run = ThisRun(std::nullopt),
            std::string programDir = {})
      : display_(display), streams_(streams), report_(report), history_(history),
        run_(report != nullptr ? report->run() : std::move(run)), programDir_(std::move(programDir)) {}

  void ControlFileFaulty() override;
  void PackageChecked(const PackageVerdict& verdict, const std::string& refusal) override;
  void NoLoggerConnected() override;
  void WatchStarted() override;
  void PortRefused(const PortProbe& probe, const std::string& device, const UsbPortDetails& where,
                   bool leftAlone) override;
  void AwakeRefused(const std::string& whyNot) override;
  void DoneElsewhere(int portNumber, const std::string& when) override;
  void GroupStarting(const std::vector<gang::StartedUpdate>& loggers) override;
  void TraceNotStarted(int row, int portNumber, const std::string& error) override;
  void PhaseChanged(int row, LoggerPhase phase) override {
    display_.SetPhase(DisplayRow(row), phase);
  }
  void BlocksWritten(int row, int blocksDone, int blocksTotal,
                     std::optional<std::uint64_t> msLeft) override {
    display_.SetBlocks(DisplayRow(row), blocksDone, blocksTotal, msLeft);
    if (history_ != nullptr) history_->Progress(HistoryRow(row), blocksDone);
  }
  void BoxShown(int row, int portNumber, std::string_view text) override;
  void UpdateEnded(const gang::EndedUpdate& update) override;
  void EndWarned(bool watching) override;
  void Stopping() override;
  void Tick() override { display_.Refresh(); }

 private:
  // The display's row of the gang's: the display also has rows for ports
  // that did not open, which the gang never starts.
  int DisplayRow(int gangRow);
  std::int64_t HistoryRow(int gangRow);
  PackageVerdict Package();
  // To the journal, and to the report when there is one.
  void Record(const ReportRecord& record);
  void AppendToReport(const ReportRecord& record);

  MultiProgress& display_;
  TerminalStreams streams_;
  UpdateReport* report_;
  UpdateHistory* history_;
  RunFacts run_;
  std::string programDir_;
  // The package's signature as the run checked it, for every record.
  std::mutex rowsMutex_;
  std::vector<int> displayRows_;  // by the gang's row
  std::vector<std::int64_t> historyRows_;  // by the gang's row
  std::vector<std::string> recordIds_;     // by the gang's row: the history's row and the record agree
  PackageVerdict package_;                 // the run's, once checked
};

}  // namespace qmd::cli
