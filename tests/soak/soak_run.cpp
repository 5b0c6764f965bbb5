/*
 * Runs randomized update sessions against a simulated logger and checks each one against an
 * independent prediction. DrawRun turns a seed into a RunPlan: one fault kind, its details and the
 * user's answers. SoakRunner::Run writes a control file and runs OnUpdateClicked through
 * SoakPorts, whose SoakLine wraps a MemoryPort over a LoggerModel on a ManualClock, while a FakeUi
 * answers boxes from the plan. The Oracle walks the same exchanges from the plan alone to an
 * Expected end, and Run lists every difference. RunSoak loops over seeds from RunSeed and tallies
 * the results.
 */
#include "tests/soak/soak_run.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>

#include "base/update_log.h"
#include "link/clock.h"
#include "link/serial_port.h"
#include "sim/memory_port.h"
#include "tests/support/catalogue_texts.h"
#include "tests/support/fake_ui.h"
#include "tests/support/firmware_files.h"
#include "tests/support/line_timing.h"
#include "update/control_settings.h"
#include "update/update_command.h"

namespace qmd::soak {
namespace {

// The logger's command codes, written out here rather than taken from the code under test.
constexpr std::uint8_t kIdentify = 0x35;
constexpr std::uint8_t kCheckMode = 0x70;
constexpr std::uint8_t kStopRec = 0x32;
constexpr std::uint8_t kFlash = 0xC5;
// The commands DrawRun may pick to refuse or to answer in two parts.
constexpr std::array<std::uint8_t, 4> kCommands = {kIdentify, kCheckMode, kStopRec, kFlash};
constexpr std::uint8_t kAckStatus = 0x06;
constexpr std::uint8_t kNakStatus = 0x15;
constexpr std::uint8_t kRecordingStatus = 0x09;
// A block frame's full length on the line; the echo must come back this long.
constexpr std::size_t kBlockFrame = 1031;
// The flash range that takes the firmware: 0x18000 − 0x9000 = 61440 bytes, 60 blocks of 1024.
// Block b sits at (b + 35) * 1024, so block 1 starts at 0x9000 and block 60 at 0x17C00.
constexpr std::size_t kWindowBegin = 0x9000;
constexpr std::size_t kWindowEnd = 0x18000;

constexpr const char* kTitle = "QMD-318 soak";
constexpr const char* kLogName = "update.log";

using namespace test::texts;

// splitmix64: small, fast and the same on every standard library.
class Rng {
 public:
  explicit Rng(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Gives a value in [0, n); n must not be 0.
  std::uint32_t Below(std::uint32_t n) { return static_cast<std::uint32_t>(Next() % n); }
  // True with probability in/of: Chance(1, 4) is Below(4) < 1.
  bool Chance(std::uint32_t in, std::uint32_t of) { return Below(of) < in; }

 private:
  std::uint64_t state_;
};

std::vector<std::uint8_t> Window() { return test::FirmwareBytes(); }

std::vector<std::uint8_t> RawImageFile() {
  // Bytes below the window are never sent; they are there so that a loader
  // that sent the wrong offsets would show.
  std::vector<std::uint8_t> file(kWindowEnd, 0xA5);
  const std::vector<std::uint8_t> window = Window();
  // The window sits at file offset 0x9000, the same offset it takes on the logger, and must fit
  // between 0x9000 and 0x18000.
  std::copy(window.begin(), window.end(), file.begin() + kWindowBegin);
  return file;
}

std::string Text(const std::vector<std::uint8_t>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The MissingFirmware plan names a file the constructor never writes, so loading it fails.
std::string FirmwareName(const RunPlan& plan) {
  const char* stem = plan.kind == FaultKind::MissingFirmware ? "missing" : "fw";
  return std::string(stem) + (plan.mot ? ".mot" : ".bin");
}

// What the line to the logger saw of the host's writes.
struct LineRecord {
  int opens = 0;
  bool live = false;
  int writes = 0;
  std::optional<int> refusedWrite;
};

// The in-memory line, with the write fault or the user's stop of the plan.
// A stop fails every write from its moment on, the way a front end stops an
// update at its next write to the logger.
class SoakLine final : public PortDevice {
 public:
  SoakLine(LoggerModel& logger, ManualClock& clock, const RunPlan& plan, LineRecord& record)
      : line_(logger, clock, {plan.paced, plan.heldBackDelayMs}),
        clock_(clock),
        plan_(plan),
        record_(record) {
    record_.live = true;
  }
  ~SoakLine() override { record_.live = false; }
  SoakLine(const SoakLine&) = delete;
  SoakLine& operator=(const SoakLine&) = delete;

  int Write(std::span<const std::uint8_t> data) override {
    // The count rises before any refusal, so the numbering matches the Oracle's writes_, refused
    // writes included.
    const int index = ++record_.writes;
    if (plan_.kind == FaultKind::Stop && clock_.NowMs() >= plan_.stopAtMs) {
      // Only the first write after the stop is recorded; every later one fails as well.
      if (!record_.refusedWrite) record_.refusedWrite = index;
      return -1;
    }
    if (plan_.kind == FaultKind::WriteFault && index == plan_.faultyWrite) {
      record_.refusedWrite = index;
      // kShortWrite makes the line report half the bytes as written; any other drawn result is
      // returned as it is.
      return plan_.writeResult == kShortWrite ? static_cast<int>(data.size() / 2)
                                              : plan_.writeResult;
    }
    return line_.Write(data);
  }
  int Read(std::span<std::uint8_t> buffer) override { return line_.Read(buffer); }
  bool Discard(int which) override { return line_.Discard(which); }
  int OutputQueued() override { return line_.OutputQueued(); }

 private:
  MemoryPort line_;
  ManualClock& clock_;
  const RunPlan& plan_;
  LineRecord& record_;
};

// Hands the update one fixed port number and, on opening, a SerialPort stacking a TimedLine, which
// records LineEvents for TimingFaults, over a SerialPort on a fresh SoakLine.
class SoakPorts final : public PortAccess {
 public:
  SoakPorts(LoggerModel& logger, ManualClock& clock, test::FakeUi& ui, const RunPlan& plan,
            LineRecord& record, std::vector<test::LineEvent>& events)
      : logger_(logger), clock_(clock), ui_(ui), plan_(plan), record_(record), events_(events) {}

  int FindDevicePort() override { return 3; }
  int OpenDevicePort(int, SerialPort& port) override {
    ++record_.opens;
    // While the update waits, these services read the manual clock and dispatch the fake UI's
    // pending events, so that its boxes get answered.
    LinkServices services{&clock_, [this] { ui_.DispatchPendingEvents(); }};
    SerialPort line(std::make_unique<SoakLine>(logger_, clock_, plan_, record_), services);
    port = SerialPort(std::make_unique<test::TimedLine>(std::move(line), clock_, events_),
                      std::move(services));
    return kCommOk;
  }

 private:
  LoggerModel& logger_;
  ManualClock& clock_;
  test::FakeUi& ui_;
  const RunPlan& plan_;
  LineRecord& record_;
  std::vector<test::LineEvent>& events_;
};

// The end a run must reach.
struct Expected {
  bool success = false;
  // The firmware is all on the logger: after a success, or when the last
  // block was stored but its echo never came back whole, which the host
  // cannot tell from a failed write and must report as one.
  bool windowWritten = false;
  std::vector<test::ShownBox> boxes;
  std::vector<std::string> lines;  // every "Sb_" line, in order
  // The command codes the logger should have received, in order.
  std::vector<std::uint8_t> commands;
  std::vector<int> blocks;
  // The blocks whose echo checked out.
  int blocksDone = 0;
  std::optional<int> refusedWrite;  // the host's write the line refused, counted from 1
};

// Walks the update exchange by exchange with the logger the plan describes.
class Oracle {
 public:
  // options_ refers into the plan, so the plan must outlive the Oracle.
  Oracle(const RunPlan& plan, const std::string& dir)
      : plan_(plan), options_(plan.logger), dir_(dir) {}

  Expected Work() {
    recording_ = options_.recording;
    // The steps run in the update's order; the first to fail ends the walk with out_ as built so
    // far, which is already the expected failure.
    if (!Identify() || !LoadFirmware() || !Ask(kConfirmErase, plan_.confirmAnswer) ||
        !EnterCheckMode() || !Erase() || !WriteBlocks()) {
      return std::move(out_);
    }
    Box(kSucceeded, BoxIcon::Information, BoxButtons::Ok);
    out_.success = true;
    out_.windowWritten = true;
    return std::move(out_);
  }

 private:
  // delivered is false when the read got the wrong count or the send was refused; check is 0 for a
  // frame that passed and negative otherwise.
  struct Reply {
    bool delivered = false;  // the right number of bytes came back
    int check = 0;           // the frame check's code then
  };

  void Box(std::string text, BoxIcon icon, BoxButtons buttons) {
    out_.boxes.push_back({std::move(text), kTitle, icon, buttons, false});
  }
  bool Error(const char* text) {
    Box(text, BoxIcon::Warning, BoxButtons::Ok);
    return false;
  }
  bool Ask(const char* text, BoxAnswer answer) {
    Box(text, BoxIcon::Information, BoxButtons::YesNo);
    // The box is recorded either way; the plan's answer decides whether the walk goes on.
    return answer == BoxAnswer::Yes;
  }
  void Line(const std::string& text) { out_.lines.push_back(text); }

  bool Refused(std::uint8_t command) const {
    return plan_.kind == FaultKind::Refuse && options_.refuseCommand == command;
  }
  // A split counts only when fewer bytes come first than the full answer and the rest is due after
  // the read gives up: a check-mode tail held back 200 ms misses the 50 ms reach, while one held
  // back 30 ms arrives in time and changes nothing.
  bool SplitLate(std::uint8_t command, std::size_t length) const {
    if (plan_.kind != FaultKind::PartialAnswer || options_.partialAnswerCommand != command ||
        options_.partialAnswerBytes >= length) {
      return false;
    }
    // The rest comes within the read's reach, or far outside it (see DrawRun).
    const std::uint32_t reach = command == kFlash ? 3000 : 50;
    return plan_.heldBackDelayMs > reach;
  }

  // Whether the line refuses the host's next write, made at now_: the plan's
  // faulty write, or any write once the stop has come.
  bool LineRefuses() {
    ++writes_;
    const bool refused = (plan_.kind == FaultKind::WriteFault && writes_ == plan_.faultyWrite) ||
                         (plan_.kind == FaultKind::Stop && now_ >= plan_.stopAtMs);
    if (refused) out_.refusedWrite = writes_;
    return refused;
  }

  // A break byte, 100 ms, a frame; false when the line refused one, after its line.
  bool Send(const std::string& routine, std::uint8_t command) {
    if (LineRefuses()) {
      Line(routine + ": Break Command Send Error.");
      return false;
    }
    // The host's pause between the break and the frame.
    now_ += 100;
    if (LineRefuses()) {
      Line(routine + ": Send Data Error.");
      return false;
    }
    out_.commands.push_back(command);
    return true;
  }

  // The frame check of an answer whose frame the logger broke: the command
  // code is tested first, the length and checksum only after an ACK status.
  int BrokenFrameCheck(std::uint8_t status) {
    if (options_.frameFault == FrameFault::Command) {
      Line("Sb_CheckRecvData: Command Mismatch.");
      return -2;
    }
    if (status != kAckStatus) return 1;  // the status decides as usual
    if (options_.frameFault == FrameFault::Length) {
      Line("Sb_CheckRecvData: Data Length Error.");
      return -6;
    }
    Line("Sb_CheckRecvData: Check Sum Error.");
    return -7;
  }

  // One preparation exchange: send, one read of up to 16 bytes 100 ms later, frame check.
  Reply Exchange(const std::string& routine, std::uint8_t command, std::size_t length) {
    if (!Send(routine, command)) return {};
    now_ += 100;
    std::uint8_t status = kAckStatus;
    std::size_t size = length;
    // A refusal is a 7-byte frame: refusing identify, which expects 15 bytes, gives a length
    // error, while refusing check mode, which expects 7, falls through to the status switch.
    if (Refused(command)) {
      status = options_.refuseStatus;
      size = 7;  // a refusal carries no data
    } else if (command == kCheckMode && recording_) {
      status = kRecordingStatus;
    }
    // The stray byte lengthens only the first answer: a 15-byte identify answer becomes 16 and
    // fails with len=16.
    if (options_.strayByte && !answeredOnce_) ++size;
    answeredOnce_ = true;
    if (SplitLate(command, size)) size = options_.partialAnswerBytes;
    // The host reads once into 16 bytes, so no answer can show longer than that.
    size = std::min<std::size_t>(size, 16);
    if (size != length) {
      Line(routine + ": Receive Length Error.(len=" + std::to_string(size) + ")");
      return {};
    }
    // A broken frame is checked before the status; a positive result, which comes from a non-ACK
    // status, leaves the decision to the status switch.
    if (plan_.kind == FaultKind::BrokenAnswer && options_.brokenAnswerCommand == command) {
      const int check = BrokenFrameCheck(status);
      if (check <= 0) return {true, check};
    }
    switch (status) {
      case kAckStatus:
        return {true, 0};
      case kNakStatus:
        Line("Sb_CheckRecvData: NAK Receive.");
        return {true, -3};
      case kRecordingStatus:
        Line("Sb_CheckRecvData: Recording Mode.");
        return {true, -4};
      default:
        Line("Sb_CheckRecvData: Status Error.");
        return {true, -5};
    }
  }

  // The codes shown in the box: -1 when no right-sized answer came, -3 when the frame check
  // failed, -2 when the model code is not 0x67 0x04; any nonzero code shows a YesNo box and ends
  // the update.
  bool Identify() {
    const Reply reply = Exchange("Sb_IsConnect_QMD318", kIdentify, 15);
    int code = 0;
    if (!reply.delivered) {
      code = -1;
    } else if (reply.check != 0) {
      code = -3;
    } else if (options_.modelCode != std::array<std::uint8_t, 2>{0x67, 0x04}) {
      Line("Sb_IsConnect_QMD318: Not QMD-318.");
      code = -2;
    }
    if (code == 0) return true;
    Box("QMD-318 Error(" + std::to_string(code) + ")", BoxIcon::Information, BoxButtons::YesNo);
    return false;
  }

  // Only the MissingFirmware plan fails here: a MOT file fails in its conversion and a BIN file in
  // the update's own check, each with its own box and line.
  bool LoadFirmware() {
    if (plan_.kind != FaultKind::MissingFirmware) return true;
    const std::string path = dir_ + "/" + FirmwareName(plan_);
    if (plan_.mot) {
      Line("Sb_Convert_File: File Open Error(" + path + ")");
      return Error(kConversionError);
    }
    Error(kFirmwareFileError);
    Line("Sb_Update_Exe: Firmware Bin File(" + path + ") Error.");
    return false;
  }

  // 0 accepted, -4 recording, -1 anything else.
  int CheckMode() {
    const Reply reply = Exchange("Sb_CheckMode", kCheckMode, 7);
    if (!reply.delivered) return -1;
    if (reply.check == 0) Line("Sb_CheckMode: CheckMode Completed.");
    // Any check other than 0 or -4 (recording) becomes -1.
    return reply.check == 0 || reply.check == -4 ? reply.check : -1;
  }

  bool EnterCheckMode() {
    const int mode = CheckMode();
    if (mode == 0) return true;
    // A failure other than recording mode ends with the check-mode error box.
    if (mode != -4) return Error(kCheckModeError);
    if (!Ask(kConfirmStopRecording, plan_.recordingAnswer)) return false;
    const Reply stop = Exchange("Sb_StopRec", kStopRec, 7);
    if (!stop.delivered || stop.check != 0) return Error(kStopRecordingError);
    Line("Sb_StopRec: Stop Recording Completed.");
    recording_ = false;
    // After the stop, check mode must pass; if it fails now, no further box is expected.
    return CheckMode() == 0;
  }

  // No answer is read for the erase; the host waits 1000 ms before sending the first block.
  bool Erase() {
    if (!Send("Sb_ClearFlash", kFlash)) return Error(kEraseError);
    Line("Sb_ClearFlash: Flash Clear Command Send Completed.");
    now_ += 1000;
    return true;
  }

  bool WriteBlocks() {
    // Blocks go from 60 down to 1, each with a 1 ms step and its send, then 1000 ms plus 100 ms
    // before the echo is read.
    for (int block = 60; block >= 1; --block) {
      now_ += 1;
      if (!Send("Sb_WriteFlash", kFlash)) return Error(kWriteError);
      // Unpaced and unfaulted, the echo is whole at the first poll.
      now_ += 1000 + 100;
      // A block counts as sent once its frame is written, whatever its echo does.
      out_.blocks.push_back(block);
      std::size_t echoed = kBlockFrame;
      if (Refused(kFlash)) echoed = 7;
      // A pulled cable and a missing echo both leave nothing to read; a short echo or a late split
      // then overrides the count.
      if (options_.pullCableBlock == block || options_.noEchoBlock == block) echoed = 0;
      if (options_.shortEchoBlock == block) echoed = std::min(echoed, options_.shortEchoBytes);
      if (SplitLate(kFlash, kBlockFrame)) echoed = options_.partialAnswerBytes;
      if (echoed != kBlockFrame) {
        // Only a missing or short echo still lets the logger store the block, so the window is
        // whole only when that happens at block 1, the last one sent.
        const bool stored = options_.noEchoBlock == block || options_.shortEchoBlock == block;
        out_.windowWritten = stored && block == 1;
        Line("Sb_WriteFlash: Receive Length Error.(rtn=" + std::to_string(echoed) + ")");
        return Error(kWriteError);
      }
      if (options_.badEchoBlock == block) {
        Line("Sb_WriteFlash: Data Compare Error.");
        return Error(kWriteError);
      }
      // Stored right, but the echo does not say so.
      if (plan_.kind == FaultKind::BrokenEcho && options_.brokenEchoBlock == block) {
        out_.windowWritten = block == 1;
        BrokenFrameCheck(kAckStatus);
        return Error(kWriteError);
      }
      if (plan_.kind == FaultKind::OtherBlockEcho && options_.otherBlockEchoBlock == block) {
        out_.windowWritten = block == 1;
        Line("Sb_WriteFlash: Data Compare Error.");
        return Error(kWriteError);
      }
      // For block 60: 60 is 3c and (60 + 35) * 1024 = 97280 = 0x17c00, which gives "Sb_WriteFlash:
      // 3c(17c00) OK.".
      std::array<char, 48> ok{};
      std::snprintf(ok.data(), ok.size(), "Sb_WriteFlash: %02x(%05x) OK.", block,
                    static_cast<unsigned>((block + 35) * 1024));
      Line(ok.data());
      ++out_.blocksDone;
    }
    return true;
  }

  const RunPlan& plan_;
  const LoggerOptions& options_;
  std::string dir_;
  int writes_ = 0;
  std::uint64_t now_ = 0;  // the manual clock as the host's writes should see it
  bool recording_ = false;
  // Set after the first answer, so the stray byte lengthens that answer alone.
  bool answeredOnce_ = false;
  Expected out_;
};

// Puts each entry on its own indented line, for the wrong-end report.
std::string Show(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += "\n      " + line;
  return text;
}

std::string Show(const std::vector<test::ShownBox>& boxes) {
  std::vector<std::string> lines;
  for (const test::ShownBox& box : boxes) {
    std::ostringstream out;
    test::PrintTo(box, &out);
    lines.push_back(out.str());
  }
  return Show(lines);
}

template <typename T>
std::string Show(const std::vector<T>& values) {
  std::string text;
  for (const T value : values) text += " " + std::to_string(value);
  return text;
}

// Splits on CR LF. A last piece without CR LF is kept with a marker so that it can never equal a
// logged line; an empty file gives no lines.
std::vector<std::string> SplitLog(const std::string& file) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < file.size()) {
    const std::size_t end = file.find("\r\n", at);
    if (end == std::string::npos) {
      lines.push_back(file.substr(at) + " <no CR LF>");
      break;
    }
    lines.push_back(file.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

// The latest enable or disable of the control decides; a control never touched counts as enabled.
bool LastEnable(const std::vector<std::string>& calls, int control) {
  const std::string on = "enable " + std::to_string(control);
  const std::string off = "disable " + std::to_string(control);
  for (auto it = calls.rbegin(); it != calls.rend(); ++it) {
    if (*it == on) return true;
    if (*it == off) return false;
  }
  return true;
}

}  // namespace

// Indexed by the enum's value, so the names must follow FaultKind's order, kFaultKinds of them.
const char* FaultName(FaultKind kind) {
  static constexpr std::array<const char*, kFaultKinds> kNames = {
      "none",     "refuse",     "other-model", "stray-byte",  "partial-answer", "bad-echo",
      "no-echo",  "short-echo", "pull-cable",  "write-fault", "stop",           "missing-firmware",
      "broken-answer", "broken-echo", "other-block-echo"};
  return kNames[static_cast<std::size_t>(kind)];
}

// Mixes the index into the base with a multiply and takes one splitmix step, so neighbouring
// indices give well-spread seeds and a run is found again from base and index alone.
std::uint64_t RunSeed(std::uint64_t base, std::uint64_t index) {
  Rng rng(base ^ (index * 0xD1B54A32D192ED03ull));
  return rng.Next();
}

// The draws happen in a fixed order, so a seed always gives the same plan; adding or moving a draw
// changes the plan of every seed from that draw on.
RunPlan DrawRun(std::uint64_t seed) {
  Rng rng(seed);
  RunPlan plan;
  plan.seed = seed;
  // Each fault kind has the same chance, 1 in kFaultKinds.
  plan.kind = static_cast<FaultKind>(rng.Below(kFaultKinds));
  plan.mot = rng.Chance(1, 2);
  plan.paced = rng.Chance(1, 4);
  plan.logger.recording = rng.Chance(1, 4);
  plan.identityAnswer = rng.Chance(1, 2) ? BoxAnswer::Yes : BoxAnswer::No;
  // The erase is confirmed 9 times in 10, the stop of recording 4 in 5.
  plan.confirmAnswer = rng.Chance(9, 10) ? BoxAnswer::Yes : BoxAnswer::No;
  plan.recordingAnswer = rng.Chance(4, 5) ? BoxAnswer::Yes : BoxAnswer::No;

  LoggerOptions& logger = plan.logger;
  // A block number from 1 to 60.
  const auto block = [&rng] { return static_cast<std::uint8_t>(1 + rng.Below(60)); };
  switch (plan.kind) {
    case FaultKind::Refuse: {
      logger.refuseCommand = kCommands[rng.Below(kCommands.size())];
      // pick 0 refuses with NAK, 1 with the recording status, and 2 with any status other than
      // ACK, NAK and recording.
      const std::uint32_t pick = rng.Below(3);
      std::uint8_t status = pick == 0 ? kNakStatus : kRecordingStatus;
      if (pick == 2) {
        do {
          status = static_cast<std::uint8_t>(rng.Below(256));
        } while (status == kAckStatus || status == kNakStatus || status == kRecordingStatus);
      }
      logger.refuseStatus = status;
      break;
    }
    case FaultKind::OtherModel: {
      // Swapped, one of the two bytes right, or anything else.
      const auto other = [&rng](std::uint8_t not_) {
        std::uint8_t value = 0;
        do value = static_cast<std::uint8_t>(rng.Below(256)); while (value == not_);
        return value;
      };
      switch (rng.Below(4)) {
        case 0: logger.modelCode = {0x04, 0x67}; break;
        case 1: logger.modelCode = {0x67, other(0x04)}; break;
        case 2: logger.modelCode = {other(0x67), 0x04}; break;
        default: logger.modelCode = {other(0x67), other(0x04)}; break;
      }
      break;
    }
    case FaultKind::StrayByte:
      logger.strayByte = true;
      break;
    case FaultKind::PartialAnswer: {
      const std::uint8_t command = kCommands[rng.Below(kCommands.size())];
      const std::size_t length = command == kIdentify ? 15 : command == kFlash ? kBlockFrame : 7;
      logger.partialAnswerCommand = command;
      // From 0 to length + 1; a count at or over the full length splits nothing (see SplitLate).
      logger.partialAnswerBytes = rng.Below(static_cast<std::uint32_t>(length + 2));
      // Either well inside the read's reach or well outside it: a block's
      // timed read waits 4 s of silence after its 1 s pause, the other
      // commands read once 100 ms after the request; a paced line adds up to
      // 1.2 s to a block's exchange.
      const bool late = rng.Chance(2, 3);
      if (command == kFlash) {
        // Block answers are held back 6500 to 19999 ms when late and 0 to 3000 ms otherwise; other
        // answers 200 to 4999 ms or 0 to 50 ms.
        plan.heldBackDelayMs = late ? 6500 + rng.Below(13500) : rng.Below(3001);
      } else {
        plan.heldBackDelayMs = late ? 200 + rng.Below(4800) : rng.Below(51);
      }
      break;
    }
    case FaultKind::BadEcho: {
      logger.badEchoBlock = block();
      // The ends and the middle of the block, or anywhere in it.
      constexpr std::array<std::size_t, 4> kBytes = {0, 511, 512, 1023};
      logger.badEchoByte = rng.Chance(1, 2) ? kBytes[rng.Below(kBytes.size())] : rng.Below(1024);
      break;
    }
    case FaultKind::BrokenAnswer:
    case FaultKind::BrokenEcho: {
      constexpr std::array<FrameFault, 3> kFaults = {FrameFault::Checksum, FrameFault::Command,
                                                     FrameFault::Length};
      logger.frameFault = kFaults[rng.Below(kFaults.size())];
      // A checksum off in its low byte, or in its high byte only.
      logger.checksumError = rng.Chance(1, 2) ? 0x0001 : 0x0100;
      if (plan.kind == FaultKind::BrokenEcho) {
        logger.brokenEchoBlock = block();
      } else {
        constexpr std::array<std::uint8_t, 3> kAnswered = {kIdentify, kCheckMode, kStopRec};
        logger.brokenAnswerCommand = kAnswered[rng.Below(kAnswered.size())];
        // Only a recording logger is asked to stop.
        if (logger.brokenAnswerCommand == kStopRec) logger.recording = true;
      }
      break;
    }
    case FaultKind::OtherBlockEcho:
      logger.otherBlockEchoBlock = block();
      break;
    case FaultKind::NoEcho:
      logger.noEchoBlock = block();
      break;
    case FaultKind::ShortEcho:
      logger.shortEchoBlock = block();
      // 0 to 1030 bytes, always short of a whole frame.
      logger.shortEchoBytes = rng.Below(kBlockFrame);
      break;
    case FaultKind::PullCable:
      logger.pullCableBlock = block();
      break;
    case FaultKind::WriteFault: {
      // Up to 130 writes in a whole update; a few past the end change nothing.
      plan.faultyWrite = 1 + static_cast<int>(rng.Below(136));
      constexpr std::array<int, 4> kResults = {kCommWriteFailed, -1, 0, kShortWrite};
      // The faulty write returns the write-failure code, -1, 0, or half the frame's length.
      plan.writeResult = kResults[rng.Below(kResults.size())];
      break;
    }
    case FaultKind::Stop:
      // A whole update takes about 73.6 s of the manual clock; an unpaced
      // line lets the expected end be worked out from the protocol's pauses.
      plan.stopAtMs = rng.Below(76001);
      // Forced unpaced, since the Oracle's clock counts only the protocol's pauses and not line
      // time.
      plan.paced = false;
      break;
    case FaultKind::None:
    case FaultKind::MissingFirmware:
      break;
  }
  return plan;
}

std::string Describe(const RunPlan& plan) {
  const auto answer = [](BoxAnswer a) { return a == BoxAnswer::Yes ? "yes" : "no"; };
  const LoggerOptions& o = plan.logger;
  std::ostringstream out;
  out << "seed " << plan.seed << ": " << FaultName(plan.kind) << (plan.mot ? ", MOT" : ", BIN")
      << (plan.paced ? ", paced line" : "") << (o.recording ? ", recording" : "")
      << ", answers identity/erase/recording " << answer(plan.identityAnswer) << "/"
      << answer(plan.confirmAnswer) << "/" << answer(plan.recordingAnswer);
  // The unary + prints a uint8_t as a number rather than as a character.
  if (o.refuseCommand) out << ", refuses 0x" << std::hex << +*o.refuseCommand << " with 0x" << +o.refuseStatus << std::dec;
  if (o.modelCode != std::array<std::uint8_t, 2>{0x67, 0x04}) {
    out << std::hex << ", model 0x" << +o.modelCode[0] << " 0x" << +o.modelCode[1] << std::dec;
  }
  if (o.partialAnswerCommand) {
    out << ", answers to 0x" << std::hex << +*o.partialAnswerCommand << std::dec << " split after "
        << o.partialAnswerBytes << " bytes, rest " << plan.heldBackDelayMs << " ms later";
  }
  if (o.badEchoBlock) out << ", bad echo at block " << +*o.badEchoBlock << " byte " << o.badEchoByte;
  const char* frameFaults[] = {"checksum", "command", "length"};
  // Indexes by FrameFault's value, so the names follow its order.
  const char* frameFault = frameFaults[static_cast<int>(o.frameFault)];
  if (o.brokenAnswerCommand) {
    out << ", answers to 0x" << std::hex << +*o.brokenAnswerCommand << std::dec << " with a broken "
        << frameFault;
  }
  if (o.brokenEchoBlock) out << ", echo of block " << +*o.brokenEchoBlock << " with a broken " << frameFault;
  if ((o.brokenAnswerCommand || o.brokenEchoBlock) && o.frameFault == FrameFault::Checksum) {
    out << " (off by 0x" << std::hex << o.checksumError << std::dec << ")";
  }
  if (o.otherBlockEchoBlock) out << ", block " << +*o.otherBlockEchoBlock << " echoed with another's data";
  if (o.noEchoBlock) out << ", no echo at block " << +*o.noEchoBlock;
  if (o.shortEchoBlock) out << ", echo of block " << +*o.shortEchoBlock << " cut to " << o.shortEchoBytes;
  if (o.pullCableBlock) out << ", cable pulled at block " << +*o.pullCableBlock;
  if (plan.kind == FaultKind::WriteFault) {
    out << ", write " << plan.faultyWrite << " gives "
        << (plan.writeResult == kShortWrite ? std::string("half") : std::to_string(plan.writeResult));
  }
  if (plan.kind == FaultKind::Stop) out << ", stop at " << plan.stopAtMs << " ms";
  return out.str();
}

SoakRunner::SoakRunner(std::string dir) : dir_(std::move(dir)) {
  // Both firmware files are written once per runner and shared by all its runs.
  test::WriteFile(dir_ + "/fw.bin", Text(RawImageFile()));
  test::WriteFile(dir_ + "/fw.mot", test::FirmwareSRecord(Window()));
}

RunResult SoakRunner::Run(const RunPlan& plan, const RunPlan& expected) {
  // The control file is rewritten for each run to name the plan's file kind and file.
  test::WriteFile(dir_ + "/" + kControlFileName,
                  std::string("#TT ") + kTitle + "\r\n#PV Ver 9.99\r\n#FK " +
                      (plan.mot ? "MOT" : "BIN") + "\r\n#FN " + FirmwareName(plan) +
                      "\r\n#LG " + kLogName + "\r\n");
  const std::string logPath = dir_ + "/" + kLogName;
  std::error_code ignored;
  // Without this, a log left by an earlier run could be read back as this run's.
  std::filesystem::remove(logPath, ignored);

  ManualClock clock;
  test::FakeUi ui(clock);
  LoggerModel logger(plan.logger);
  LineRecord line;
  std::vector<test::LineEvent> events;
  SoakPorts ports(logger, clock, ui, plan, line, events);
  UpdaterState& state = state_;
  ControlSettings settings;
  std::int32_t updateInProgress = 0;
  UpdateSession session{ui, state, settings, dir_, updateInProgress, ports};
  // Boxes are answered from the plan: Ok-only boxes with Ok, the erase and stop-recording
  // questions with their drawn answers, and any other question with identityAnswer.
  ui.OnBox([&](const test::ShownBox& box) {
    BoxAnswer answer = plan.identityAnswer;
    if (box.buttons == BoxButtons::Ok) answer = BoxAnswer::Ok;
    if (box.text == kConfirmErase) answer = plan.confirmAnswer;
    if (box.text == kConfirmStopRecording) answer = plan.recordingAnswer;
    ui.AnswerNextBox(answer);
  });

  const int logResult = OnUpdateClicked(session);

  // The prediction comes from expected, which need not be the plan that was run.
  const Expected want = Oracle(expected, dir_).Work();
  RunResult result;
  std::vector<std::string>& wrongs = result.wrongs;
  const std::vector<std::string>& log = state.updateLog.lines();
  result.succeeded = !log.empty() && log.back() == "Update completed.";
  if (!ui.boxes().empty()) result.lastBox = ui.boxes().back().text;

  const auto flash = logger.Flash();
  const std::vector<std::uint8_t> window = Window();
  // Compares the logger's flash from 0x9000 on with the firmware.
  const bool windowWritten = std::equal(window.begin(), window.end(), flash.begin() + kWindowBegin);
  if (result.succeeded != want.success) {
    wrongs.push_back(std::string("the update ") + (result.succeeded ? "succeeded" : "failed"));
  }
  if (windowWritten != want.windowWritten) {
    wrongs.push_back(std::string("the logger's window ") +
                     (windowWritten ? "holds the firmware" : "does not hold the firmware"));
  }
  // A block the Oracle never sent must still be all 0xFF; only the first such block is reported.
  for (int block = 1; block <= 60; ++block) {
    if (std::find(want.blocks.begin(), want.blocks.end(), block) != want.blocks.end()) continue;
    const auto stored = flash.subspan(static_cast<std::size_t>(block + 35) * 1024, 1024);
    if (std::any_of(stored.begin(), stored.end(), [](std::uint8_t b) { return b != 0xFF; })) {
      wrongs.push_back("block " + std::to_string(block) + " was never sent but is not erased");
      break;
    }
  }

  if (ui.boxes() != want.boxes) {
    wrongs.push_back("boxes:" + Show(ui.boxes()) + "\n    expected:" + Show(want.boxes));
  }
  const std::string status = want.success ? kSucceeded : kFailed;
  if (ui.statusText() != status) wrongs.push_back("status line: " + ui.statusText());
  if (logger.Commands() != want.commands) {
    wrongs.push_back("commands the logger got:" + Show(logger.Commands()) +
                     "\n    expected:" + Show(want.commands));
  }
  if (logger.Blocks() != want.blocks) {
    wrongs.push_back("blocks the logger got:" + Show(logger.Blocks()) +
                     "\n    expected:" + Show(want.blocks));
  }
  if (line.refusedWrite != want.refusedWrite) {
    wrongs.push_back("the line refused write " + std::to_string(line.refusedWrite.value_or(0)) +
                     ", expected " + std::to_string(want.refusedWrite.value_or(0)));
  }
  for (const std::string& fault : test::TimingFaults(events)) wrongs.push_back(fault);
  if (state.blocksDone != want.blocksDone) {
    wrongs.push_back("blocksDone " + std::to_string(state.blocksDone) + ", expected " +
                     std::to_string(want.blocksDone));
  }

  // The log: written in full, "Update Start" first, the result last, the
  // routines' lines in between; a stop may add one line of its own before the result.
  const std::vector<std::string> file = SplitLog(test::ReadFile(logPath));
  if (logResult != kLogWritten || !std::filesystem::exists(logPath) || file != log) {
    wrongs.push_back("log file not written as logged:" + Show(file) + "\n    logged:" + Show(log));
  }
  const std::string last = want.success ? "Update completed." : "Update unsuccessful.";
  std::vector<std::string> routineLines;
  std::vector<std::string> otherLines;
  // Skips the first and last lines. Sb_ lines belong to the routines; the others must be none, or
  // after a stop the single line just before the result.
  for (std::size_t i = 1; i + 1 < log.size(); ++i) {
    (log[i].starts_with("Sb_") ? routineLines : otherLines).push_back(log[i]);
  }
  const bool stopped = expected.kind == FaultKind::Stop && want.refusedWrite.has_value();
  const bool otherLinesRight =
      otherLines.empty() ||
      (stopped && otherLines.size() == 1 && log[log.size() - 2] == otherLines.front());
  if (log.size() < 2 || log.front() != "Update Start" || log.back() != last ||
      routineLines != want.lines || !otherLinesRight) {
    wrongs.push_back("log:" + Show(log) + "\n    expected the lines:" + Show(want.lines) +
                     "\n      and last " + last);
  }

  // The port must have been opened exactly once and its line destroyed by the end.
  if (line.opens != 1 || line.live) wrongs.push_back("the port was not opened once and closed");
  if (updateInProgress != 0) wrongs.push_back("the in-progress flag is still set");
  if (ui.timerRunning()) wrongs.push_back("the progress timer still runs");
  if (!LastEnable(ui.calls(), kUpdateButton) || !LastEnable(ui.calls(), kCloseButton)) {
    wrongs.push_back("the buttons are left disabled");
  }
  return result;
}

SoakFigures RunSoak(const std::string& dir, std::uint64_t base, std::uint64_t runs,
                    bool printWrongs) {
  SoakRunner runner(dir);
  SoakFigures figures;
  for (std::uint64_t i = 0; i < runs; ++i) {
    const RunPlan plan = DrawRun(RunSeed(base, i));
    // A run's plan depends only on the base seed and the index, so the seed printed below is
    // enough to draw that plan again.
    const RunResult result = runner.Run(plan);
    const auto kind = static_cast<std::size_t>(plan.kind);
    ++figures.runs;
    ++figures.byKind[kind];
    if (result.succeeded) ++figures.succeeded;
    // Runs are tallied by the last box shown, or as "(no box)" when there was none.
    ++figures.byLastBox[result.lastBox.empty() ? "(no box)" : result.lastBox];
    if (result.wrongs.empty()) continue;
    ++figures.wrong;
    ++figures.wrongByKind[kind];
    figures.wrongSeeds.push_back(plan.seed);
    if (printWrongs) {
      std::printf("wrong end: %s\n  replay: QMD_SOAK_SEED=%llu\n", Describe(plan).c_str(),
                  static_cast<unsigned long long>(plan.seed));
      for (const std::string& wrong : result.wrongs) std::printf("  - %s\n", wrong.c_str());
      std::fflush(stdout);
    }
  }
  return figures;
}

}  // namespace qmd::soak
