// Texts from outside the program (USB locations, serial numbers, the control
// file's names and texts, the system's error texts) × the controls a hostile
// one brings: what the terminal gets holds none of them raw, and each field
// stays on its own line.

#include <gtest/gtest.h>

#include <string>

#include "cli/multi_progress.h"
#include "cli/terminal_ui.h"
#include "cli/words.h"
#include "link/clock.h"
#include "resources/catalogue.h"
#include "tests/cli/captured_streams.h"
#include "tests/support/english_texts.h"
#include "tests/support/raw_controls.h"
#include "update/message_boxes.h"

namespace qmd::cli {
namespace {

std::size_t Lines(const std::string& text) {
  std::size_t lines = 0;
  for (const char c : text) lines += c == '\n' ? 1 : 0;
  return lines;
}

// The bench's rows and summary with the text as each field in turn, beside
// the same with a plain word there.
std::string BenchScreen(const std::string& text, int field) {
  CapturedStreams terminal;
  {
    MultiProgress display(terminal.streams(), ProgressStyle::PlainLines);
    const auto put = [&](int which, const std::string& plain) { return which == field ? text : plain; };
    const int row = display.AddRow(7, put(0, "/dev/ttyACM6"), put(1, "1-1.2"), put(2, "update-COM7.log"));
    display.SetBlocks(row, 10, 60, 50000);
    display.Finish(row, LoggerPhase::Failed, 10, 12000, kLogWritten, put(3, "busy"));
    display.Message(terminal.streams().err, Say(Word::ReasonBusyBy, {put(4, "minicom, pid 7")}));
    display.BeginQuestion(put(5, "Erase?"));
    display.EndQuestion("n\n");
    display.Close();
    display.Message(terminal.streams().out, display.SummaryTable());
  }
  return terminal.out() + terminal.err();
}

TEST(OutsideText, BenchRowsSummaryAndMessagesHoldNoControlRaw) {
  const test::EnglishTexts english;
  // A question is a box's text, of several lines where it has them; every
  // other field is one line's part.
  const struct {
    const char* name;
    bool oneLine;
  } fields[] = {{"device", true}, {"location", true}, {"log name", true},
                {"reason", true}, {"holder", true},   {"question", false}};
  for (int field = 0; field < 6; ++field) {
    const std::string plain = BenchScreen("x", field);
    for (const test::HostileText& hostile : test::kHostileTexts) {
      SCOPED_TRACE(std::string(fields[field].name) + " with " + hostile.name);
      const std::string shown = BenchScreen(hostile.text, field);
      EXPECT_EQ(test::FirstRawControl(shown, true), "");
      if (fields[field].oneLine) {
        EXPECT_EQ(Lines(shown), Lines(plain)) << shown;
      }
    }
  }
}

// One update's boxes and notices: the firmware's or the log's name from the
// control file is in the box's text.
TEST(OutsideText, BoxesAndNoticesOfOneUpdateHoldNoControlRaw) {
  for (const test::HostileText& hostile : test::kHostileTexts) {
    SCOPED_TRACE(hostile.name);
    CapturedStreams terminal;
    UpdaterState state;
    ManualClock clock;
    TerminalUi ui(state, terminal.streams(), false, clock, nullptr);
    ui.MessageBox(msg::kFirmwareFileError, "firmware " + hostile.text + " is missing", "caption",
                  BoxIcon::Warning, BoxButtons::Ok);
    ui.MessageBox(msg::kConfirmErase, hostile.text + "?", "caption", BoxIcon::Information,
                  BoxButtons::YesNo);
    ui.SetControlText(kStatusLine, "status " + hostile.text);
    ui.Notice(Say(Word::LogFileNotCreated, {hostile.text}));
    ui.Notice("two lines:\nthe second");
    const std::string shown = terminal.out() + terminal.err();
    EXPECT_EQ(test::FirstRawControl(shown, true), "");
    EXPECT_NE(shown.find("two lines:\nthe second\n"), std::string::npos) << shown;
  }
}

}  // namespace
}  // namespace qmd::cli
