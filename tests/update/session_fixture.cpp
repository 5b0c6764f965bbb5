/*
 * Supports SessionTest, which runs OnUpdateClicked against an emulated logger reached through an
 * in-memory port and a fake UI. LoggerPortAccess opens that port, wrapping it in a FaultyLine. The
 * wrapper logs writes and discards, timestamped by the shared clock, into the trace, and can make
 * one chosen write fail. It also reports whether the device is open and how many UI calls came
 * before it closed. The remaining helpers write control and firmware files, expand {dir}, compare
 * shown boxes, filter timer noise and compare the flash with the firmware.
 */
#include "session_fixture.h"

#include <cstdio>
#include <filesystem>

#include "base/paths.h"
#include "device/device_commands.h"
#include "device/frame.h"
#include "resources/catalogue.h"
#include "sim/memory_port.h"
#include "update/message_boxes.h"

namespace qmd::test {
namespace {

// The logger's line, with one write refused when the test asks for it.
class FaultyLine final : public PortDevice {
 public:
  // Marks the device live on creation. The destructor records the UI call count at close, so a
  // test can tell whether the port was closed before a given box or call.
  FaultyLine(std::unique_ptr<MemoryPort> line, std::optional<WriteFault> fault,
             LoggerPortAccess& owner, const FakeUi& ui)
      : line_(std::move(line)), fault_(std::move(fault)), owner_(owner), ui_(ui) {
    owner_.deviceLive = true;
  }
  ~FaultyLine() override {
    owner_.deviceLive = false;
    owner_.closedAtCall = ui_.calls().size();
  }

  int Write(std::span<const std::uint8_t> data) override {
    char first[8] = "-";
    if (!data.empty()) std::snprintf(first, sizeof first, "%02x", data[0]);
    // A 3-byte write starting with 0x06 is noted as "write 3 06", and an empty write as "write 0
    // -".
    owner_.Note("write " + std::to_string(data.size()) + " " + first);
    // Only writes equal byte for byte to the fault frame are counted, because ++seen_ runs only
    // after the comparison succeeds. With an occurrence of 2, the first matching write passes
    // through, the second returns the fault's result without reaching the line, and later ones
    // pass again.
    if (fault_ && std::equal(data.begin(), data.end(), fault_->frame.begin(), fault_->frame.end()) &&
        ++seen_ == fault_->occurrence) {
      return fault_->result;
    }
    return line_->Write(data);
  }
  int Read(std::span<std::uint8_t> buffer) override { return line_->Read(buffer); }
  bool Discard(int which) override {
    owner_.Note("discard " + std::to_string(which));
    return line_->Discard(which);
  }
  int OutputQueued() override { return line_->OutputQueued(); }

 private:
  std::unique_ptr<MemoryPort> line_;
  std::optional<WriteFault> fault_;
  LoggerPortAccess& owner_;
  const FakeUi& ui_;
  int seen_ = 0;
};

}  // namespace

// Prefixes the entry with the clock's milliseconds, for example "@1500 open".
void LoggerPortAccess::Note(const std::string& what) {
  trace.push_back("@" + std::to_string(clock_.NowMs()) + " " + what);
}

int LoggerPortAccess::OpenDevicePort(int portNumber, SerialPort& port) {
  Note("open");
  ++opens;
  openedPortNumber = portNumber;
  // A test-set open failure leaves the port empty and returns that code before any line is built,
  // though the open is still counted and noted.
  if (openResult != kCommOk) {
    port = SerialPort();
    return openResult;
  }
  // The services share the test clock with the MemoryPort and give the port a callback that
  // dispatches the fake UI's pending events.
  LinkServices services{&clock_, [this] { ui_.DispatchPendingEvents(); }};
  auto line = std::make_unique<FaultyLine>(std::make_unique<MemoryPort>(logger_, clock_),
                                           writeFault, *this, ui_);
  port = SerialPort(std::move(line), std::move(services));
  return kCommOk;
}

SessionTest::SessionTest() {
  session.programDir = dir;

  // Distinct bytes in every block, and zeros nowhere near all of it.
  firmware.resize(0x18000);
  for (std::size_t i = 0; i < firmware.size(); ++i) {
    firmware[i] = static_cast<std::uint8_t>((i * 13) ^ (i >> 10) ^ 0x5A);
  }
  WriteFile("fw.bin", firmware);
  WriteControlFile("BIN", "fw.bin");
  // When TimerProgressPosition yields a position, the block count and the position are recorded
  // and the progress bar is moved, as a front end's timer would do.
  ui.OnTimer([this] {
    if (const auto position = TimerProgressPosition(state)) {
      timerSeen.emplace_back(state.blocksDone, *position);
      ui.SetProgressPos(*position);
    }
  });
}

void SessionTest::WriteControlFile(const std::string& kind, const std::string& firmwareName,
                                   const std::string& logName, const std::string& title) {
  // Every line ends in CRLF, and all five keys are always written.
  WriteFile(kControlFileName, "#TT " + title + "\r\n#PV Ver 1.00\r\n#FK " + kind + "\r\n#FN " +
                                  firmwareName + "\r\n#LG " + logName + "\r\n");
}

void SessionTest::WriteFile(const std::string& name, const std::string& content) const {
  test::WriteFile(JoinPath(dir, name), content);
}

void SessionTest::WriteFile(const std::string& name, const Bytes& content) const {
  test::WriteFile(JoinPath(dir, name),
                  {reinterpret_cast<const char*>(content.data()), content.size()});
}

bool SessionTest::FileExists(const std::string& name) const {
  return std::filesystem::exists(JoinPath(dir, name));
}

std::string SessionTest::ReadFile(const std::string& name) const {
  return test::ReadFile(JoinPath(dir, name));
}

// Every line, the last included, gets CRLF. An empty list gives an empty text.
std::string SessionTest::LogFileText(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

int SessionTest::Update(const std::vector<BoxAnswer>& answers) {
  // The logger is rebuilt from loggerOptions on each call, so options set before the call apply
  // and no state carries over from an earlier run.
  logger = LoggerModel(loggerOptions);
  for (const BoxAnswer answer : answers) ui.AnswerNextBox(answer);
  const int result = OnUpdateClicked(session);
  EXPECT_EQ(ui.unansweredBoxes(), 0u) << "a box the test expected was not shown";
  return result;
}

std::string SessionTest::ExpandDir(const std::string& text) const {
  std::string out = text;
  const std::string key = "{dir}";
  // The search resumes after the inserted folder path, so a path that itself contains "{dir}" is
  // not expanded again. For example, "{dir}/a.log" with dir "/tmp/x" becomes "/tmp/x/a.log".
  for (auto at = out.find(key); at != std::string::npos; at = out.find(key, at + dir.size())) {
    out.replace(at, key.size(), dir);
  }
  return out;
}

void SessionTest::ExpectBoxes(const std::vector<ExpectedBox>& expected) const {
  std::vector<ShownBox> wanted;
  std::vector<std::uint16_t> numbers;
  for (const ExpectedBox& box : expected) {
    // A number of 0 means the box is given by literal text. Such a box is expected to carry
    // kIdentityErrorBox as its number.
    const std::string text = box.number != 0 ? LoadText(box.number) : box.literal;
    wanted.push_back({text, settings.title, box.icon, box.buttons, false});
    numbers.push_back(box.number != 0 ? box.number : kIdentityErrorBox);
  }
  EXPECT_EQ(ui.boxes(), wanted);
  // Each box comes with the number a front end tells it by.
  EXPECT_EQ(ui.boxNumbers(), numbers);
}

std::vector<std::string> SessionTest::CallsWithoutTimer() const {
  std::vector<std::string> calls;
  bool afterTimer = false;
  for (const std::string& call : ui.calls()) {
    const bool timerEvent = call == "timer fired";
    // Drops each "timer fired" call and a "progress" call only when it comes straight after one,
    // so progress set by the update itself stays in the list.
    if (!timerEvent && !(afterTimer && call.starts_with("progress "))) calls.push_back(call);
    afterTimer = timerEvent;
  }
  return calls;
}

bool SessionTest::FlashHoldsFirmware() const {
  // Blocks 1 to 60 hold the Bin file's bytes 0x9000 to 0x17FFF.
  const auto flash = logger.Flash();
  return std::equal(firmware.begin() + 0x9000, firmware.begin() + 0x18000, flash.begin() + 0x9000);
}

std::vector<std::string> OkLines(int first, int last) {
  // Written out by hand, not made with the code's own offset and format.
  static const char* const kOkLine[60] = {
    "Sb_WriteFlash: 01(09000) OK.", "Sb_WriteFlash: 02(09400) OK.", "Sb_WriteFlash: 03(09800) OK.",
    "Sb_WriteFlash: 04(09c00) OK.", "Sb_WriteFlash: 05(0a000) OK.", "Sb_WriteFlash: 06(0a400) OK.",
    "Sb_WriteFlash: 07(0a800) OK.", "Sb_WriteFlash: 08(0ac00) OK.", "Sb_WriteFlash: 09(0b000) OK.",
    "Sb_WriteFlash: 0a(0b400) OK.", "Sb_WriteFlash: 0b(0b800) OK.", "Sb_WriteFlash: 0c(0bc00) OK.",
    "Sb_WriteFlash: 0d(0c000) OK.", "Sb_WriteFlash: 0e(0c400) OK.", "Sb_WriteFlash: 0f(0c800) OK.",
    "Sb_WriteFlash: 10(0cc00) OK.", "Sb_WriteFlash: 11(0d000) OK.", "Sb_WriteFlash: 12(0d400) OK.",
    "Sb_WriteFlash: 13(0d800) OK.", "Sb_WriteFlash: 14(0dc00) OK.", "Sb_WriteFlash: 15(0e000) OK.",
    "Sb_WriteFlash: 16(0e400) OK.", "Sb_WriteFlash: 17(0e800) OK.", "Sb_WriteFlash: 18(0ec00) OK.",
    "Sb_WriteFlash: 19(0f000) OK.", "Sb_WriteFlash: 1a(0f400) OK.", "Sb_WriteFlash: 1b(0f800) OK.",
    "Sb_WriteFlash: 1c(0fc00) OK.", "Sb_WriteFlash: 1d(10000) OK.", "Sb_WriteFlash: 1e(10400) OK.",
    "Sb_WriteFlash: 1f(10800) OK.", "Sb_WriteFlash: 20(10c00) OK.", "Sb_WriteFlash: 21(11000) OK.",
    "Sb_WriteFlash: 22(11400) OK.", "Sb_WriteFlash: 23(11800) OK.", "Sb_WriteFlash: 24(11c00) OK.",
    "Sb_WriteFlash: 25(12000) OK.", "Sb_WriteFlash: 26(12400) OK.", "Sb_WriteFlash: 27(12800) OK.",
    "Sb_WriteFlash: 28(12c00) OK.", "Sb_WriteFlash: 29(13000) OK.", "Sb_WriteFlash: 2a(13400) OK.",
    "Sb_WriteFlash: 2b(13800) OK.", "Sb_WriteFlash: 2c(13c00) OK.", "Sb_WriteFlash: 2d(14000) OK.",
    "Sb_WriteFlash: 2e(14400) OK.", "Sb_WriteFlash: 2f(14800) OK.", "Sb_WriteFlash: 30(14c00) OK.",
    "Sb_WriteFlash: 31(15000) OK.", "Sb_WriteFlash: 32(15400) OK.", "Sb_WriteFlash: 33(15800) OK.",
    "Sb_WriteFlash: 34(15c00) OK.", "Sb_WriteFlash: 35(16000) OK.", "Sb_WriteFlash: 36(16400) OK.",
    "Sb_WriteFlash: 37(16800) OK.", "Sb_WriteFlash: 38(16c00) OK.", "Sb_WriteFlash: 39(17000) OK.",
    "Sb_WriteFlash: 3a(17400) OK.", "Sb_WriteFlash: 3b(17800) OK.", "Sb_WriteFlash: 3c(17c00) OK.",
  };
  std::vector<std::string> lines;
  // Counts down from first to last inclusive, so first must not be below last, and each block must
  // lie in 1 to 60. For example, OkLines(3, 1) gives the 03, 02 and 01 lines in that order.
  for (int block = first; block >= last; --block) lines.emplace_back(kOkLine[block - 1]);
  return lines;
}

std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  // Keeps the parts in the order given.
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

}  // namespace qmd::test
