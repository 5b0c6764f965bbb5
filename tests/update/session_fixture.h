#pragma once
// Whole updates in process: the real Update command, sequence and device
// commands against the in-memory logger, on a manual clock, with FakeUi.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/logger_model.h"
#include "tests/support/fake_ui.h"
#include "tests/support/scratch_dir.h"
#include "update/update_command.h"

namespace qmd::test {

using Bytes = std::vector<std::uint8_t>;

// A write the line refuses: the `occurrence`-th write of exactly `frame`
// reports `result` and never reaches the logger.
struct WriteFault {
  Bytes frame;
  int occurrence = 1;
  int result = kCommWriteFailed;
};

// Hands the Update command a line to the in-memory logger.
class LoggerPortAccess final : public PortAccess {
 public:
  LoggerPortAccess(LoggerModel& logger, ManualClock& clock, FakeUi& ui)
      : logger_(logger), clock_(clock), ui_(ui) {}

  int FindDevicePort() override { return findResult; }
  int OpenDevicePort(int portNumber, SerialPort& port) override;

  int findResult = 7;
  int openResult = kCommOk;  // anything else: the open fails, the no-port value stays
  std::optional<WriteFault> writeFault;

  // Notes what happens on the line, with the clock's time: "@<ms> open",
  // "@<ms> discard <which>", "@<ms> write <count> <first byte, hex>".
  void Note(const std::string& what);
  std::vector<std::string> trace;

  int opens = 0;
  int openedPortNumber = 0;
  bool deviceLive = false;
  std::size_t closedAtCall = 0;  // ui.calls().size() when the line was released

 private:
  LoggerModel& logger_;
  ManualClock& clock_;
  FakeUi& ui_;
};

// Expected box: a catalogue number, or when number is 0 a literal text (the
// identity error's, the one box built at run time).
struct ExpectedBox {
  ExpectedBox(std::uint16_t n, BoxIcon i, BoxButtons b) : number(n), icon(i), buttons(b) {}
  ExpectedBox(std::string text, BoxIcon i, BoxButtons b)
      : icon(i), buttons(b), literal(std::move(text)) {}

  std::uint16_t number = 0;
  BoxIcon icon;
  BoxButtons buttons;
  std::string literal;
};

class SessionTest : public ::testing::Test {
 public:
  SessionTest();

  void WriteControlFile(const std::string& kind, const std::string& firmwareName,
                        const std::string& logName = "update.log",
                        const std::string& title = "QMD-318 Updater");
  void WriteFile(const std::string& name, const std::string& content) const;
  void WriteFile(const std::string& name, const Bytes& content) const;
  bool FileExists(const std::string& name) const;
  std::string ReadFile(const std::string& name) const;
  // The log file the way an update writes it.
  static std::string LogFileText(const std::vector<std::string>& lines);

  // Rebuilds the logger from loggerOptions, queues the answers and runs the Update command.
  int Update(const std::vector<BoxAnswer>& answers);

  std::string ExpandDir(const std::string& text) const;
  void ExpectBoxes(const std::vector<ExpectedBox>& expected) const;
  // The calls with the timer's own events (its firing and the positions it set) left out.
  std::vector<std::string> CallsWithoutTimer() const;
  bool FlashHoldsFirmware() const;

  ManualClock clock;
  FakeUi ui{clock};
  LoggerOptions loggerOptions;
  LoggerModel logger;
  UpdaterState state;
  ControlSettings settings;
  std::int32_t updateInProgress = 0;
  ScratchDir scratch{"qmd-session"};
  std::string dir = scratch.str();
  LoggerPortAccess ports{logger, clock, ui};
  UpdateSession session{ui, state, settings, dir, updateInProgress, ports};
  Bytes firmware;                              // the Bin file's bytes
  std::vector<std::pair<int, int>> timerSeen;  // blocksDone, position at each timer event
};

// "Sb_WriteFlash: %02x(%05x) OK." for blocks first down to last.
std::vector<std::string> OkLines(int first, int last);
std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts);

}  // namespace qmd::test
