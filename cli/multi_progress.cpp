/*
 * Shows one row per logger in one of three styles chosen at construction: redrawn in place with
 * ANSI cursor moves, printed as plain lines when a row advances, or not shown. Each public method
 * locks mutex_; Emit, ClearLines, DrawLines and PlainRowChanged expect it held. Messages go
 * through Emit, which erases the drawn rows, prints, then redraws, so messages build up above the
 * rows. While a question is open, Emit holds output until EndQuestion. A terminal too short for
 * the rows, or Close, ends in-place drawing for good.
 */
#include "cli/multi_progress.h"

#include <algorithm>
#include <filesystem>

#include "cli/console.h"
#include "link/serial_port.h"
#include "cli/text_columns.h"
#include "cli/words.h"
#include "base/printable_text.h"
#include "base/update_log.h"

namespace qmd::cli {
namespace {

std::string Minutes(std::uint64_t ms) {
  // Rounds up to whole seconds, so 61001 ms gives 62 s, shown as "1:02", and a last 1 ms never
  // shows as "0:00".
  const std::uint64_t seconds = (ms + 999) / 1000;
  char text[32];
  std::snprintf(text, sizeof text, "%llu:%02llu", static_cast<unsigned long long>(seconds / 60),
                static_cast<unsigned long long>(seconds % 60));
  return text;
}

bool Ended(LoggerPhase phase) {
  return phase == LoggerPhase::Completed || phase == LoggerPhase::Failed ||
         phase == LoggerPhase::Stopped;
}

}  // namespace

std::string_view PhaseName(LoggerPhase phase) {
  switch (phase) {
    case LoggerPhase::Checking: return Say(Word::PhaseChecking);
    case LoggerPhase::Asking: return Say(Word::PhaseAsking);
    case LoggerPhase::Erasing: return Say(Word::PhaseErasing);
    case LoggerPhase::Writing: return Say(Word::PhaseWriting);
    case LoggerPhase::Completed: return Say(Word::PhaseCompleted);
    case LoggerPhase::Failed: return Say(Word::PhaseFailed);
    case LoggerPhase::Stopped: return Say(Word::PhaseStopped);
  }
  // Reached only for a value outside the enumerators.
  return "";
}

// Truncates to tenths: 73650 ms gives 1 minute, 73 % 60 = 13 seconds and 736 % 10 = 6, so
// "1:13.6". Minutes are not wrapped, so two hours shows as "120:00.0".
std::string FormatDuration(std::uint64_t ms) {
  char text[32];
  std::snprintf(text, sizeof text, "%llu:%02llu.%llu",
                static_cast<unsigned long long>(ms / 60000),
                static_cast<unsigned long long>(ms / 1000 % 60),
                static_cast<unsigned long long>(ms / 100 % 10));
  return text;
}

std::string FormatRow(const LoggerRow& row) {
  const std::string port = PortLabel(row.portNumber);
  // Only the device path's last part is shown, escaped by PrintableText.
  const std::string device = PrintableText(std::filesystem::path(row.device).filename().string());
  const std::string phase(PhaseName(row.phase));
  std::string tail;
  if (Ended(row.phase)) {
    tail = Say(Word::TookTime, {FormatDuration(row.elapsedMs)});
  } else if (row.phase == LoggerPhase::Writing && row.msLeft) {
    tail = Say(Word::TimeLeft, {Minutes(*row.msLeft)});
  }
  const std::string location = row.location.empty() ? "-" : PrintableText(row.location);
  char done[16];
  // "%3d" right-aligns the blocks done, so the column holds still up to 999.
  std::snprintf(done, sizeof done, "%3d", row.blocksDone);
  const std::string blocks =
      Say(Word::BlocksDone, {done, std::to_string(row.blocksTotal == 0 ? 60 : row.blocksTotal)});
  // Columns are padded by terminal width through PadColumns. Trailing spaces are cut so that a row
  // with no tail ends at its phase.
  std::string line = PadColumns(port, 7) + " " + PadColumns(device, 10) + " " +
                     PadColumns(location, 10) + " " + blocks + "  " + PadColumns(phase, 9) + "  " +
                     tail;
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

MultiProgress::MultiProgress(TerminalStreams streams, ProgressStyle style)
    : streams_(streams),
      inPlace_(style == ProgressStyle::Redrawn),
      quiet_(style == ProgressStyle::Off) {}

int MultiProgress::AddRow(int portNumber, std::string device, std::string location,
                          std::string logPath) {
  const std::lock_guard lock(mutex_);
  LoggerRow row;
  row.portNumber = portNumber;
  row.device = std::move(device);
  row.location = std::move(location);
  row.logPath = std::move(logPath);
  rows_.push_back(row);
  // lastPlain_ stays index-for-index with rows_, because PlainRowChanged finds a row's entry by
  // its offset in rows_.
  lastPlain_.push_back({static_cast<int>(row.phase), 0});
  dirty_ = true;
  // In plain style a new row prints at once; in-place style waits for the next Refresh.
  if (!inPlace_ && !quiet_) Emit(streams_.out, FormatRow(row));
  // The index is the handle for SetPhase, SetBlocks and Finish. Rows are only ever appended, so it
  // stays valid.
  return static_cast<int>(rows_.size()) - 1;
}

void MultiProgress::SetPhase(int row, LoggerPhase phase) {
  const std::lock_guard lock(mutex_);
  // at() throws std::out_of_range for a handle never returned by AddRow.
  LoggerRow& r = rows_.at(static_cast<std::size_t>(row));
  if (r.phase == phase) return;
  r.phase = phase;
  dirty_ = true;
  PlainRowChanged(r);
}

void MultiProgress::SetBlocks(int row, int blocksDone, int blocksTotal,
                              std::optional<std::uint64_t> msLeft) {
  const std::lock_guard lock(mutex_);
  LoggerRow& r = rows_.at(static_cast<std::size_t>(row));
  // Unchanged progress marks nothing dirty and prints nothing. blocksTotal is not compared.
  if (r.phase == LoggerPhase::Writing && r.blocksDone == blocksDone && r.msLeft == msLeft) return;
  // Any block update moves the row into the Writing phase.
  r.phase = LoggerPhase::Writing;
  r.blocksDone = blocksDone;
  r.blocksTotal = blocksTotal;
  r.msLeft = msLeft;
  dirty_ = true;
  PlainRowChanged(r);
}

void MultiProgress::Finish(int row, LoggerPhase result, int blocksDone, std::uint64_t elapsedMs,
                           int logResult, std::string reason) {
  const std::lock_guard lock(mutex_);
  LoggerRow& r = rows_.at(static_cast<std::size_t>(row));
  r.phase = result;
  r.blocksDone = blocksDone;
  r.elapsedMs = elapsedMs;
  r.logResult = logResult;
  r.reason = std::move(reason);
  // An ended row drops its estimate, so FormatRow shows the time taken instead.
  r.msLeft.reset();
  dirty_ = true;
  PlainRowChanged(r);
}

void MultiProgress::Message(std::FILE* stream, std::string_view text) {
  const std::lock_guard lock(mutex_);
  Emit(stream, std::string(text));
}

void MultiProgress::BeginQuestion(std::string_view question) {
  const std::lock_guard lock(mutex_);
  // Erasing the rows keeps the question from being drawn over. They come back on a Refresh after
  // EndQuestion marks them dirty.
  ClearLines();
  questionOpen_ = true;
  const std::string_view choices = Say(Word::AnswerChoices);
  const std::string shown = PrintableLines(question);
  // %.*s prints a string_view, which has no terminating null.
  std::fprintf(streams_.out, "%.*s %.*s ", static_cast<int>(shown.size()), shown.data(),
               static_cast<int>(choices.size()), choices.data());
  std::fflush(streams_.out);
}

void MultiProgress::EndQuestion(std::string_view echoedAnswer) {
  const std::lock_guard lock(mutex_);
  std::fprintf(streams_.out, "%.*s", static_cast<int>(echoedAnswer.size()), echoedAnswer.data());
  std::fflush(streams_.out);
  questionOpen_ = false;
  // Held output comes out in the order it arrived, each to the stream it was meant for.
  for (auto& [stream, text] : held_) Emit(stream, std::move(text));
  held_.clear();
  dirty_ = true;
}

void MultiProgress::Refresh() {
  const std::lock_guard lock(mutex_);
  // Draws only in in-place style, with no question open, before Close and after a change.
  if (!inPlace_ || questionOpen_ || closed_ || !dirty_) return;
  DrawLines();
}

void MultiProgress::Close() {
  const std::lock_guard lock(mutex_);
  if (inPlace_ && !questionOpen_) DrawLines();
  // With drawn_ empty, no later ClearLines erases the final rows.
  drawn_.clear();  // the last state stays on screen
  closed_ = true;
  // With inPlace_ off, a later Emit prints plainly and never redraws.
  inPlace_ = false;
}

std::vector<LoggerRow> MultiProgress::Rows() const {
  const std::lock_guard lock(mutex_);
  return rows_;
}

std::string MultiProgress::SummaryTable() const {
  const std::lock_guard lock(mutex_);
  const auto reasonOf = [](const LoggerRow& row) {
    return row.reason.empty() ? std::string("-") : PrintableText(row.reason);
  };
  // The reason column starts at its header's width and grows to its longest entry, measured in
  // terminal columns.
  std::size_t reasonWidth = TextColumns(Say(Word::ColumnReason));
  for (const LoggerRow& row : rows_) reasonWidth = std::max(reasonWidth, TextColumns(reasonOf(row)));
  const auto columns = [reasonWidth](std::string_view port, std::string_view result,
                                     std::string_view time, std::string_view location,
                                     std::string_view reason, std::string_view log) {
    return PadColumns(port, 7) + " " + PadColumns(result, 10) + " " + PadColumns(time, 9) + " " +
           PadColumns(location, 11) + " " + PadColumns(reason, reasonWidth) + " " +
           std::string(log) + "\n";
  };
  std::string table = columns(Say(Word::ColumnPort), Say(Word::ColumnResult), Say(Word::ColumnTime),
                              Say(Word::ColumnLocation), Say(Word::ColumnReason), Say(Word::ColumnLog));
  for (const LoggerRow& row : rows_) {
    // The log's name is the control file's: a package's words, shown escaped.
    std::string log = row.logPath.empty() ? "-" : PrintableText(row.logPath);
    // Notes are added only for rows that have a log path, depending on how the log write ended.
    if (!row.logPath.empty() && row.logResult == kLogNotCreated) {
      log += " " + std::string(Say(Word::LogNotWritten));
    }
    if (!row.logPath.empty() && row.logResult == kLogWriteError) {
      log += " " + std::string(Say(Word::LogIncomplete));
    }
    table += columns(PortLabel(row.portNumber), PhaseName(row.phase), FormatDuration(row.elapsedMs),
                     row.location.empty() ? "-" : PrintableText(row.location), reasonOf(row), log);
  }
  return table;
}

void MultiProgress::Emit(std::FILE* stream, std::string text) {
  if (questionOpen_) {
    held_.emplace_back(stream, std::move(text));
    return;
  }
  // If rows were on screen they are redrawn at once; otherwise they are only marked for the next
  // Refresh.
  const bool hadLines = !drawn_.empty();
  ClearLines();
  std::fprintf(stream, "%s\n", PrintableLines(text).c_str());
  std::fflush(stream);
  if (hadLines) {
    DrawLines();
  } else {
    dirty_ = true;
  }
}

void MultiProgress::ClearLines() {
  if (drawn_.empty()) return;
  // Up to the first line, then erase everything below.
  std::fprintf(streams_.out, "\033[%zuA\r\033[J", drawn_.size());
  std::fflush(streams_.out);
  drawn_.clear();
  dirty_ = true;
}

void MultiProgress::DrawLines() {
  // Lines that do not fit cannot be reached by moving up: print them plainly.
  const int height = TerminalHeight(streams_.out);
  // The rows plus one line must fit on the screen: at a height of 24, 23 rows already switch to
  // plain lines. Once inPlace_ is cleared, this switch lasts.
  if (height > 0 && rows_.size() + 1 >= static_cast<std::size_t>(height)) {
    drawn_.clear();
    inPlace_ = false;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
      // Recording each row's printed mark keeps PlainRowChanged from printing the same state
      // again.
      lastPlain_[i] = {static_cast<int>(rows_[i].phase), rows_[i].blocksDone};
      Emit(streams_.out, FormatRow(rows_[i]));
    }
    return;
  }
  // Moves up over the previous block and rewrites each line in place. \r\033[K clears a line
  // before it is written.
  if (!drawn_.empty()) std::fprintf(streams_.out, "\033[%zuA", drawn_.size());
  std::vector<std::string> lines;
  for (const LoggerRow& row : rows_) lines.push_back(FormatRow(row));
  for (const std::string& line : lines) std::fprintf(streams_.out, "\r\033[K%s\n", line.c_str());
  std::fflush(streams_.out);
  drawn_ = std::move(lines);
  dirty_ = false;
}

void MultiProgress::PlainRowChanged(const LoggerRow& row) {
  // The question itself says that a logger waits for an answer.
  if (inPlace_ || quiet_ || closed_ || row.phase == LoggerPhase::Asking) return;
  // The row's index comes from its address, so `row` must be an element of rows_.
  PlainLineMark& last = lastPlain_.at(static_cast<std::size_t>(&row - rows_.data()));
  // A line is printed only when Advance reports a change from the last printed mark.
  if (last.Advance(static_cast<int>(row.phase), row.blocksDone)) Emit(streams_.out, FormatRow(row));
}

}  // namespace qmd::cli
