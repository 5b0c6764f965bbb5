// The progress as the user gets it: redrawn in place on a terminal, a plain
// line every ten blocks elsewhere, nothing with --quiet. One update on
// stderr (in the built-in resources' Japanese); the bench's lines (--all,
// --watch) on stdout (in English, and the summary in both).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/multi_progress.h"
#include "cli/text_columns.h"
#include "tests/cli/terminal_update.h"
#include "tests/support/english_texts.h"

namespace qmd::cli {
namespace {

// One run of a single update: whether stderr is a terminal, whether --quiet is set, where to stop,
// and what stderr must then show.
struct ProgressCase {
  std::string name;
  bool errIsTerminal;
  bool quiet;
  // Run's stop check returns true once blocksDone reaches this number; with 0 the check never asks
  // for a stop, so Completed() must be true.
  int stopAtBlock;  // 0: the update runs to its end
  bool redrawn;
  // Only stderr lines beginning with "[" are kept, and each is compared as a whole, the remaining
  // time included.
  std::vector<std::string> lines;  // the plain progress lines, whole
};

class ProgressOutput : public ::testing::TestWithParam<ProgressCase> {};

TEST_P(ProgressOutput, BarLinesOrNothing) {
  const ProgressCase& c = GetParam();
  TerminalUpdate run;
  run.errIsTerminal = c.errIsTerminal;
  run.quiet = c.quiet;
  // The stop check is polled during the update; for 23 it asks for a stop once 23 blocks are done,
  // and the last plain line then shows 23/60 with no time left.
  run.Run([&run, &c] { return c.stopAtBlock != 0 && run.state().blocksDone >= c.stopAtBlock; });
  ASSERT_EQ(run.Completed(), c.stopAtBlock == 0);

  const std::string err = run.Err();
  std::vector<std::string> lines;
  // Splits stderr on '\n'; when no newline follows, substr takes the rest and `at` jumps to the
  // end, so a last unterminated piece is checked too.
  for (std::size_t at = 0; at < err.size();) {
    const std::size_t end = err.find('\n', at);
    const std::string line = err.substr(at, end - at);
    if (line.starts_with("[")) lines.push_back(line);
    at = end == std::string::npos ? err.size() : end + 1;
  }
  EXPECT_EQ(lines, c.lines) << err;
  // A redraw puts a carriage return and the erase-to-end-of-line sequence before the bar; only the
  // terminal case may contain it.
  EXPECT_EQ(err.find("\r\033[K[") != std::string::npos, c.redrawn) << err;
  if (c.redrawn) {
    // The final redraw shows the full 30-character bar without a remaining time and ends the line.
    EXPECT_TRUE(err.ends_with("\r\033[K[##############################]  60/60 ブロック\n")) << err;
  }
  // Every bar line carries the word for blocks, so its absence alone proves that --quiet printed
  // no progress.
  EXPECT_EQ(err.find("ブロック") == std::string::npos, c.quiet) << err;
}

INSTANTIATE_TEST_SUITE_P(
    Cli, ProgressOutput,
    ::testing::Values(
        ProgressCase{"TerminalRedrawsTheBar", true, false, 0, true, {}},
        ProgressCase{"NoTerminalPrintsEveryTenBlocks", false, false, 0, false,
                     {"[------------------------------]   0/60 ブロック、残り 1:12",
                      "[#####-------------------------]  10/60 ブロック、残り 1:01",
                      "[##########--------------------]  20/60 ブロック、残り 0:49",
                      "[###############---------------]  30/60 ブロック、残り 0:37",
                      "[####################----------]  40/60 ブロック、残り 0:25",
                      "[#########################-----]  50/60 ブロック、残り 0:13",
                      "[##############################]  60/60 ブロック"}},
        ProgressCase{"NoTerminalEndsWhereTheBlocksStopped", false, false, 23, false,
                     {"[------------------------------]   0/60 ブロック、残り 1:12",
                      "[#####-------------------------]  10/60 ブロック、残り 1:01",
                      "[##########--------------------]  20/60 ブロック、残り 0:49",
                      "[###########-------------------]  23/60 ブロック"}},
        ProgressCase{"QuietOnATerminal", true, true, 0, false, {}},
        ProgressCase{"QuietWithoutATerminal", false, true, 0, false, {}}),
    [](const auto& info) { return info.param.name; });

// One bench display style and the stdout lines it must produce before the summary header.
struct BenchCase {
  std::string name;
  ProgressStyle style;
  bool redrawn;
  std::vector<std::string> lines;  // the plain lines before the summary
};

class BenchProgressOutput : public ::testing::TestWithParam<BenchCase> {};

TEST_P(BenchProgressOutput, LinesOrNothingSummaryAlways) {
  const BenchCase& c = GetParam();
  const test::EnglishTexts english;
  TerminalStreams streams;
  // Temporary files stand in for stdout and stderr so that stdout can be flushed, rewound and read
  // back.
  streams.out = std::tmpfile();
  streams.err = std::tmpfile();
  {
    MultiProgress display(streams, c.style);
    const int row = display.AddRow(7, "/dev/ttyACM6", "", "");
    // Twenty-six refreshes for blocks 0 to 25, with the remaining time falling by a second a
    // block: 60000 ms at block 0 shows "1:00 left", 50000 ms at block 10 shows "0:50 left". The
    // plain style still prints only at blocks 0, 10 and 20.
    for (int block = 0; block <= 25; ++block) {
      display.SetBlocks(row, block, 60, 1000 * static_cast<std::uint64_t>(60 - block));
      display.Refresh();
    }
    // 25 blocks and 31000 ms give the closing line "25/60 blocks  failed     in 0:31.0".
    display.Finish(row, LoggerPhase::Failed, 25, 31000, 0, "write failed at block 26/60");
    display.Close();
    // The summary is printed after Close in every style, Off included, which is why the test
    // always finds its header.
    display.Message(streams.out, display.SummaryTable());
  }
  std::fflush(streams.out);
  std::rewind(streams.out);
  std::string out;
  for (int ch = std::fgetc(streams.out); ch != EOF; ch = std::fgetc(streams.out)) {
    out.push_back(static_cast<char>(ch));
  }
  std::fclose(streams.out);
  std::fclose(streams.err);

  // Any escape sequence on stdout counts as redrawing, so the plain and quiet styles must contain
  // none.
  EXPECT_EQ(out.find("\033[") != std::string::npos, c.redrawn) << out;
  // The English header marks where the summary starts; everything before it is progress output.
  const std::size_t summary = out.find("port    result");
  ASSERT_NE(summary, std::string::npos) << out;
  // Redrawn output is not split into lines; only its escape sequences and the summary are checked.
  if (c.redrawn) return;
  std::vector<std::string> lines;
  // Each line before the summary is expected to end in '\n', since `at` always moves to one past
  // it.
  for (std::size_t at = 0; at < summary;) {
    const std::size_t end = out.find('\n', at);
    lines.push_back(out.substr(at, end - at));
    at = end + 1;
  }
  EXPECT_EQ(lines, c.lines) << out;
}

INSTANTIATE_TEST_SUITE_P(
    Cli, BenchProgressOutput,
    ::testing::Values(BenchCase{"Terminal", ProgressStyle::Redrawn, true, {}},
                      BenchCase{"NoTerminal", ProgressStyle::PlainLines, false,
                                {"COM7    ttyACM6    -            0/60 blocks  checking",
                                 "COM7    ttyACM6    -            0/60 blocks  writing    1:00 left",
                                 "COM7    ttyACM6    -           10/60 blocks  writing    0:50 left",
                                 "COM7    ttyACM6    -           20/60 blocks  writing    0:40 left",
                                 "COM7    ttyACM6    -           25/60 blocks  failed     in 0:31.0"}},
                      BenchCase{"Quiet", ProgressStyle::Off, false, {}}),
    [](const auto& info) { return info.param.name; });

// The summary says why each logger did not complete, in a column as wide as
// its longest entry, and stays within 100 columns up to the log file.
TEST(BenchSummary, ReasonColumnNamesWhyEachLoggerDidNotComplete) {
  const test::EnglishTexts english;
  TerminalStreams streams;
  MultiProgress display(streams, ProgressStyle::Off);
  struct Row {
    int port;
    const char* location;
    LoggerPhase result;
    std::uint64_t ms;
    const char* reason;
    const char* log;
  };
  // 73600 ms shows as "1:13.6" and 900 ms as "0:00.9"; an empty location or log name shows as "-".
  const Row rows[] = {
      {3, "1-1.2", LoggerPhase::Completed, 73600, "-", "update-COM3.log"},
      {5, "1-1.3.2", LoggerPhase::Failed, 40100, "write failed at block 31/60", "update-COM5.log"},
      {7, "", LoggerPhase::Failed, 900, "identity error (-2)", ""},
      {8, "", LoggerPhase::Stopped, 20000, "stopped by the user", "update-COM8.log"},
  };
  for (const Row& row : rows) {
    const int index = display.AddRow(row.port, "", row.location, row.log);
    display.Finish(index, row.result, 0, row.ms, 0, row.reason);
  }
  // The reason column is 27 characters wide, the length of "write failed at block 31/60", plus one
  // space before the log file.
  EXPECT_EQ(display.SummaryTable(),
            "port    result     time      location    reason                      log file\n"
            "COM3    completed  1:13.6    1-1.2       -                           update-COM3.log\n"
            "COM5    failed     0:40.1    1-1.3.2     write failed at block 31/60 update-COM5.log\n"
            "COM7    failed     0:00.9    -           identity error (-2)         -\n"
            "COM8    stopped    0:20.0    -           stopped by the user         update-COM8.log\n");
}

// A terminal's columns, not bytes: wide characters take two, and a cut or
// stray sequence a column a byte, as a terminal shows it.
TEST(TextColumns, CountsWhatATerminalShows) {
  // "\xE7\xA9" is a cut sequence of two bytes and so counts as two columns; "（途中まで）" is six wide
  // characters, twelve columns.
  const struct {
    std::string_view text;
    std::size_t columns;
  } cases[] = {
      {"COM7", 4},           {"空き", 4},         {"（途中まで）", 12}, {"USB位置", 7},
      {"é", 1},              {"\xE7\xA9", 2},
      {"\xF0\xA0\x80\x8B", 2},  // a kanji beyond the first plane
  };
  for (const auto& c : cases) EXPECT_EQ(TextColumns(c.text), c.columns) << c.text;
  // Padding adds spaces up to 6 columns, two after a 4-column text; longer text is returned uncut.
  EXPECT_EQ(PadColumns("結果", 6), "結果  ");
  EXPECT_EQ(PadColumns("completed", 6), "completed");
}

// In Japanese a character takes two columns and three bytes: the columns
// still line up on a terminal.
TEST(BenchSummary, JapaneseColumnsLineUp) {
  // Without the English texts, the headings and words come out in Japanese.
  TerminalStreams streams;
  MultiProgress display(streams, ProgressStyle::Off);
  display.Finish(display.AddRow(3, "", "1-1.2", "update-COM3.log"), LoggerPhase::Completed, 60,
                 73600, 0, "-");
  // The log result kLogWriteError adds "（途中まで）" after the log name; the reason is 29 columns wide
  // and sets the column's width.
  display.Finish(display.AddRow(12, "", "", "update-COM12.log"), LoggerPhase::Failed, 30, 40100,
                 kLogWriteError, "ブロック 31/60 で書き込み失敗");
  EXPECT_EQ(display.SummaryTable(),
            "ポート  結果       時間      USB位置     理由                          ログファイル\n"
            "COM3    成功       1:13.6    1-1.2       -                             update-COM3.log\n"
            "COM12   失敗       0:40.1    -           ブロック 31/60 で書き込み失敗 "
            "update-COM12.log （途中まで）\n");
  // A row still in progress shows its device name without "/dev/" and the remaining 45000 ms as
  // "残り 0:45".
  display.SetBlocks(display.AddRow(5, "/dev/ttyACM4", "1-1.3.2", ""), 23, 60, 45000);
  EXPECT_EQ(FormatRow(display.Rows().back()),
            "COM5    ttyACM4    1-1.3.2     23/60 ブロック  書込み中   残り 0:45");
}

}  // namespace
}  // namespace qmd::cli
