#pragma once
// The bench's terminal output: one line per logger (port, blocks done, state,
// time left), redrawn in place when stdout is a terminal and printed as plain
// lines on each change otherwise (or not shown at all); messages above the
// lines; a summary table at the end. Every method may be called from any thread.

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/progress_bar.h"
#include "cli/terminal_ui.h"
#include "gang/logger_row.h"

namespace qmd::cli {

// The gang's row model, shown.
using gang::LoggerPhase;
using gang::LoggerRow;

std::string_view PhaseName(LoggerPhase phase);

// "COM7    ttyACM6    1-1.3.2     23/60 blocks  writing    0:45 left"
std::string FormatRow(const LoggerRow& row);
// "1:13.6"
std::string FormatDuration(std::uint64_t ms);

class MultiProgress {
 public:
  // `style` as chosen for stdout.
  MultiProgress(TerminalStreams streams, ProgressStyle style);

  int AddRow(int portNumber, std::string device, std::string location, std::string logPath);
  void SetPhase(int row, LoggerPhase phase);
  // While blocks are written: the counters and the time the rest will take.
  void SetBlocks(int row, int blocksDone, int blocksTotal, std::optional<std::uint64_t> msLeft);
  // `reason`: FailureReason's words for the summary.
  void Finish(int row, LoggerPhase result, int blocksDone, std::uint64_t elapsedMs, int logResult,
              std::string reason);

  // A line of its own above the progress lines (stream: out or err).
  void Message(std::FILE* stream, std::string_view text);
  // A question owns the terminal from Begin to End: the progress lines are
  // taken away, and lines meant for the terminal meanwhile wait until End.
  void BeginQuestion(std::string_view question);
  void EndQuestion(std::string_view echoedAnswer);

  // Redraws the lines in place when something changed (terminal only).
  void Refresh();
  // Draws the last state for good; no in-place drawing afterwards.
  void Close();

  std::vector<LoggerRow> Rows() const;
  // port, result, time, location, reason, log file: one row per update, in
  // the order started. The reason column is as wide as its longest entry.
  std::string SummaryTable() const;

 private:
  void Emit(std::FILE* stream, std::string text);
  void ClearLines();
  void DrawLines();
  void PlainRowChanged(const LoggerRow& row);

  mutable std::mutex mutex_;
  TerminalStreams streams_;
  bool inPlace_;
  bool quiet_;
  std::vector<LoggerRow> rows_;
  // What the last plain line of each logger showed.
  std::vector<PlainLineMark> lastPlain_;
  std::vector<std::string> drawn_;
  bool dirty_ = false;
  bool questionOpen_ = false;
  bool closed_ = false;
  std::vector<std::pair<std::FILE*, std::string>> held_;
};

}  // namespace qmd::cli
