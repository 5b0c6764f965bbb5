/*
 * Sets up an update session against a simulated logger. The constructor writes a firmware image
 * and a control file into the test folder and hooks the fake UI timer to record progress. Update
 * rebuilds the logger model, queues message-box answers and runs OnUpdateClicked. OpenDevicePort
 * gives the session a SerialPort over a MemoryPort wrapped in FaultyLine, which can refuse one
 * chosen write and tells LoggerPortAccess while the device is open and at which UI call it closed.
 * The other helpers compare the boxes shown, the UI calls and the flash contents with what a test
 * expects.
 */
#include "session_fixture.h"

#include <cstdio>
#include <filesystem>

#include "device/device_commands.h"
#include "device/frame.h"
#include "resources/catalogue.h"
#include "sim/memory_port.h"

namespace qmd::test {
namespace {

// The logger's line, with one write refused when the test asks for it.
class FaultyLine final : public PortDevice {
 public:
  // Marks the device live on the owner, so a test can see whether a port is open; owner_ and ui_
  // are kept by reference and must outlive this line.
  FaultyLine(std::unique_ptr<MemoryPort> line, std::optional<WriteFault> fault,
             LoggerPortAccess& owner, const FakeUi& ui)
      : line_(std::move(line)), fault_(std::move(fault)), owner_(owner), ui_(ui) {
    owner_.deviceLive = true;
  }
  // Records how many UI calls had been made when the port closed, so a test can place the close
  // before or after a given UI event.
  ~FaultyLine() override {
    owner_.deviceLive = false;
    owner_.closedAtCall = ui_.calls().size();
  }

  // A write is refused only when a fault is set, the data equals the fault frame byte for byte,
  // and this is that frame's occurrence-th write. Because && short-circuits, seen_ counts only
  // matching writes: with occurrence 2, the first matching frame reaches the logger, the second
  // returns the fault result, and later ones pass again. A refused write never reaches the logger.
  int Write(std::span<const std::uint8_t> data) override {
    if (fault_ && std::equal(data.begin(), data.end(), fault_->frame.begin(), fault_->frame.end()) &&
        ++seen_ == fault_->occurrence) {
      return fault_->result;
    }
    return line_->Write(data);
  }
  // Reads, discards and queue queries go straight to the memory line; only writes can be faulted.
  int Read(std::span<std::uint8_t> buffer) override { return line_->Read(buffer); }
  bool Discard(int which) override { return line_->Discard(which); }
  int OutputQueued() override { return line_->OutputQueued(); }

 private:
  std::unique_ptr<MemoryPort> line_;
  std::optional<WriteFault> fault_;
  LoggerPortAccess& owner_;
  const FakeUi& ui_;
  // Number of writes so far that matched the fault frame.
  int seen_ = 0;
};

}  // namespace

// Counts every attempt and keeps the port number even when the open fails; on failure the out port
// is reset to an empty SerialPort, so nothing from an earlier open survives.
int LoggerPortAccess::OpenDevicePort(int portNumber, SerialPort& port) {
  ++opens;
  openedPortNumber = portNumber;
  if (openResult != kCommOk) {
    port = SerialPort();
    return openResult;
  }
  // Waits inside the link use the fixture clock and dispatch pending fake UI events, so timer
  // events can fire during an exchange.
  LinkServices services{&clock_, [this] { ui_.DispatchPendingEvents(); }};
  // Each open builds a fresh MemoryPort over the same logger and clock, so logger state carries
  // across reopens; the current writeFault is copied in at open time.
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
  // Only ticks for which TimerProgressPosition gives a position are recorded, as (blocksDone,
  // position), and move the fake progress bar.
  ui.OnTimer([this] {
    if (const auto position = TimerProgressPosition(state)) {
      timerSeen.emplace_back(state.blocksDone, *position);
      ui.SetProgressPos(*position);
    }
  });
}

// Lines end in CR LF in the order #TT, #PV, #FK, #FN, #LG, with the version fixed at Ver 1.00.
void SessionTest::WriteControlFile(const std::string& kind, const std::string& firmwareName,
                                   const std::string& logName, const std::string& title) {
  WriteFile(kControlFileName, "#TT " + title + "\r\n#PV Ver 1.00\r\n#FK " + kind + "\r\n#FN " +
                                  firmwareName + "\r\n#LG " + logName + "\r\n");
}

void SessionTest::WriteFile(const std::string& name, const std::string& content) const {
  test::WriteFile(JoinPath(dir, name), content);
}

// The bytes are viewed as chars so the string writer stores the image unchanged.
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

// Every line, the last included, ends in CR LF; an empty list gives an empty string.
std::string SessionTest::LogFileText(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// The logger is rebuilt from loggerOptions before each run, so flash, transcript and faults start
// fresh; answers go to the next boxes in order.
int SessionTest::Update(const std::vector<BoxAnswer>& answers) {
  logger = LoggerModel(loggerOptions);
  for (const BoxAnswer answer : answers) ui.AnswerNextBox(answer);
  const int result = OnUpdateClicked(session);
  EXPECT_EQ(ui.unansweredBoxes(), 0u) << "a box the test expected was not shown";
  return result;
}

std::string SessionTest::ExpandDir(const std::string& text) const {
  std::string out = text;
  const std::string key = "{dir}";
  // Searching resumes past the inserted dir, so a dir that itself contains {dir} is not expanded
  // again; "{dir}/a {dir}/b" gets both replaced.
  for (auto at = out.find(key); at != std::string::npos; at = out.find(key, at + dir.size())) {
    out.replace(at, key.size(), dir);
  }
  return out;
}

void SessionTest::ExpectBoxes(const std::vector<ExpectedBox>& expected) const {
  std::vector<ShownBox> wanted;
  for (const ExpectedBox& box : expected) {
    // A nonzero number picks a resource text through LoadText; zero takes the literal. Every box
    // expects the settings title.
    const std::string text = box.number != 0 ? LoadText(box.number) : box.literal;
    wanted.push_back({text, settings.title, box.icon, box.buttons, false});
  }
  // Compares the whole list in order, so an extra, missing or reordered box fails.
  EXPECT_EQ(ui.boxes(), wanted);
}

// Drops each "timer fired" and any "progress " call straight after one, since those come from the
// timer handler and their count depends on timing; other progress calls stay.
std::vector<std::string> SessionTest::CallsWithoutTimer() const {
  std::vector<std::string> calls;
  bool afterTimer = false;
  for (const std::string& call : ui.calls()) {
    const bool timerEvent = call == "timer fired";
    if (!timerEvent && !(afterTimer && call.starts_with("progress "))) calls.push_back(call);
    afterTimer = timerEvent;
  }
  return calls;
}

// Only the span from the start of kFirstBlock to the end of kLastBlock is compared, at the same
// offsets in the image; state.firmwareImage must be set.
bool SessionTest::FlashHoldsFirmware() const {
  const std::size_t begin = BlockOffset(kFirstBlock);
  const std::size_t end = BlockOffset(kLastBlock) + kBlockSize;
  const auto flash = logger.Flash();
  return std::equal(flash.begin() + static_cast<std::ptrdiff_t>(begin),
                    flash.begin() + static_cast<std::ptrdiff_t>(end),
                    state.firmwareImage->bytes().begin() + static_cast<std::ptrdiff_t>(begin));
}

// Lines count down from first to last; first below last gives none. OkLines(60, 59) gives two
// lines, each with the block in two hex digits and its offset in five.
std::vector<std::string> OkLines(int first, int last) {
  std::vector<std::string> lines;
  for (int block = first; block >= last; --block) {
    std::array<char, 64> text{};
    std::snprintf(text.data(), text.size(), "Sb_WriteFlash: %02x(%05x) OK.", block,
                  static_cast<unsigned>(BlockOffset(block)));
    lines.emplace_back(text.data());
  }
  return lines;
}

// Concatenates the parts in the order given.
std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

}  // namespace qmd::test
