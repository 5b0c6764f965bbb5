#pragma once
// The gang shown on a terminal: its rows through MultiProgress, its messages
// in the user's words above them, and each ended update as a --report record.

#include <cstdio>

#include "cli/multi_progress.h"
#include "cli/terminal_ui.h"
#include "cli/update_report.h"
#include "gang/gang_observer.h"

namespace qmd::cli {

class BenchView final : public gang::GangObserver {
 public:
  // `report` may be null (no --report).
  BenchView(MultiProgress& display, TerminalStreams streams, UpdateReport* report)
      : display_(display), streams_(streams), report_(report) {}

  void ControlFileFaulty() override;
  void PackageChecked(const PackageVerdict& verdict, const std::string& refusal) override;
  void NoLoggerConnected() override;
  void WatchStarted() override;
  void PortRefused(const PortProbe& probe, const std::string& device, bool leftAlone) override;
  void AwakeRefused(const std::string& whyNot) override;
  void GroupStarting(const std::vector<gang::StartedUpdate>& loggers) override;
  void TraceNotStarted(int row, int portNumber, const std::string& error) override;
  void PhaseChanged(int row, LoggerPhase phase) override { display_.SetPhase(row, phase); }
  void BlocksWritten(int row, int blocksDone, int blocksTotal,
                     std::optional<std::uint64_t> msLeft) override {
    display_.SetBlocks(row, blocksDone, blocksTotal, msLeft);
  }
  void BoxShown(int row, int portNumber, std::string_view text) override;
  void UpdateEnded(const gang::EndedUpdate& update) override;
  void EndWarned(bool watching) override;
  void Stopping() override;
  void Tick() override { display_.Refresh(); }

 private:
  MultiProgress& display_;
  TerminalStreams streams_;
  UpdateReport* report_;
};

}  // namespace qmd::cli
