/*
 * Emulates the logger's side of the protocol byte by byte. Take hunts for a start byte and gathers
 * a frame until its stated length is in; FrameComplete then checks the checksum, logs a transcript
 * event and passes good frames to Answer. Answers go out through Emit into the caller's buffer,
 * and LoggerOptions switch on faults at each stage. Flash, recording and check-mode state persist
 * between calls, and once the line is cut every later byte is ignored.
 */
#include "sim/logger_model.h"

#include <algorithm>
#include <limits>

#include "device/frame.h"

namespace qmd {
namespace {

constexpr std::uint8_t kStrayByte = 0xFF;
constexpr std::uint8_t kErased = 0xFF;
// Start byte, command, status or parameter, and the two length bytes, low byte first.
constexpr std::size_t kHeaderSize = 5;
// Firmware blocks live from 0x9000 up; the boot area below is never written.
constexpr std::size_t kBlockBase = 35;
// The six identification bytes after the model code are not examined by the host.
constexpr std::array<std::uint8_t, 6> kIdentityTail = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00};

std::uint16_t Sum16(std::span<const std::uint8_t> bytes) {
  std::uint16_t sum = 0;
  for (std::uint8_t b : bytes) sum = static_cast<std::uint16_t>(sum + b);
  return sum;
}

}  // namespace

// The checksum covers every byte from the start byte through the data and is appended low byte
// first; a length of 300 goes out as 0x2C, 0x01.
std::vector<std::uint8_t> MakeFrame(std::uint8_t command, std::uint8_t status,
                                    std::span<const std::uint8_t> data) {
  std::vector<std::uint8_t> frame;
  frame.reserve(data.size() + kFrameOverhead);
  frame.push_back(kSoh);
  frame.push_back(command);
  frame.push_back(status);
  frame.push_back(static_cast<std::uint8_t>(data.size() & 0xFF));
  frame.push_back(static_cast<std::uint8_t>((data.size() >> 8) & 0xFF));
  frame.insert(frame.end(), data.begin(), data.end());
  const std::uint16_t sum = Sum16(frame);
  frame.push_back(static_cast<std::uint8_t>(sum & 0xFF));
  frame.push_back(static_cast<std::uint8_t>(sum >> 8));
  return frame;
}

LoggerModel::LoggerModel(LoggerOptions options)
    : options_(options), flash_(kFlashSize, kErased), recording_(options.recording) {
  frame_.reserve(kMaxFrameData + kFrameOverhead);
}

void LoggerModel::Receive(std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>& answer,
                          std::uint64_t atMs) {
  for (std::uint8_t byte : bytes) Take(byte, answer, atMs);
}

bool LoggerModel::TakeHeldBack(std::vector<std::uint8_t>& out) {
  if (heldBack_.empty()) return false;
  out.insert(out.end(), heldBack_.begin(), heldBack_.end());
  heldBack_.clear();
  return true;
}

void LoggerModel::Take(std::uint8_t byte, std::vector<std::uint8_t>& answer, std::uint64_t atMs) {
  if (lineCut_) return;
  if (frame_.empty()) {
    Hunt(byte, atMs);
    return;
  }
  frame_.push_back(byte);
  // The length is judged once, when the fifth byte completes the header; a stated length over
  // kMaxFrameData means the start byte was noise.
  if (frame_.size() == kHeaderSize) {
    const std::size_t length = frame_[3] | (static_cast<std::size_t>(frame_[4]) << 8);
    if (length > kMaxFrameData) {
      DropFrameStart(answer, atMs);
      return;
    }
  }
  if (frame_.size() >= kHeaderSize) {
    const std::size_t length = frame_[3] | (static_cast<std::size_t>(frame_[4]) << 8);
    if (frame_.size() == length + kFrameOverhead) FrameComplete(answer);
  }
}

// Between frames: a break byte is logged as a Break, a start byte opens a new frame stamped with
// this batch's time, and anything else counts as garbage.
void LoggerModel::Hunt(std::uint8_t byte, std::uint64_t atMs) {
  if (byte == kBreakByte) {
    transcript_.push_back({LoggerEvent::Kind::Break, 0, 0, 0, atMs});
  } else if (byte == kSoh) {
    frame_.push_back(byte);
    frameStartMs_ = atMs;
  } else {
    NoteGarbage(atMs);
  }
}

// A header that cannot be a frame: its start byte was noise. Look for the
// next start byte among the bytes that followed it.
void LoggerModel::DropFrameStart(std::vector<std::uint8_t>& answer, std::uint64_t atMs) {
  // The four bytes after the start are replayed through Take, so a start byte among them opens a
  // new frame; the dropped start byte is logged as garbage at the time it came.
  std::array<std::uint8_t, kHeaderSize - 1> rest{};
  std::copy(frame_.begin() + 1, frame_.end(), rest.begin());
  frame_.clear();
  NoteGarbage(frameStartMs_);
  for (std::uint8_t b : rest) Take(b, answer, atMs);
}

// Runs of garbage merge into one event, counted in length, until the count reaches 65535; the run
// keeps the time of its first byte.
void LoggerModel::NoteGarbage(std::uint64_t atMs) {
  if (!transcript_.empty() && transcript_.back().kind == LoggerEvent::Kind::Garbage &&
      transcript_.back().length < std::numeric_limits<std::uint16_t>::max()) {
    ++transcript_.back().length;
    return;
  }
  transcript_.push_back({LoggerEvent::Kind::Garbage, 0, 0, 1, atMs});
}

// frame_ is cleared only after Answer, since whole and the request span handed on both view its
// storage.
void LoggerModel::FrameComplete(std::vector<std::uint8_t>& answer) {
  const std::span<const std::uint8_t> whole(frame_);
  const std::size_t n = whole.size();
  const std::uint16_t stated = static_cast<std::uint16_t>(whole[n - 2] | (whole[n - 1] << 8));
  LoggerEvent event{LoggerEvent::Kind::Frame, whole[1], whole[2],
                    static_cast<std::uint16_t>(n - kFrameOverhead), frameStartMs_};
  if (Sum16(whole.first(n - 2)) != stated) {
    event.kind = LoggerEvent::Kind::BadChecksum;
    transcript_.push_back(event);
    Emit(MakeFrame(whole[1], kNak), whole[1], answer);
  } else {
    transcript_.push_back(event);
    Answer(whole[1], whole, answer);
  }
  frame_.clear();
}

// A flash command with no data is an erase, which is never answered. Refusal is checked first, so
// a refused erase or block write leaves the flash unchanged.
void LoggerModel::Answer(std::uint8_t command, std::span<const std::uint8_t> request,
                         std::vector<std::uint8_t>& out) {
  const std::uint8_t parameter = request[2];
  const std::span<const std::uint8_t> data = request.subspan(kHeaderSize, request.size() - kFrameOverhead);
  const bool isErase = command == kCmdFlash && data.empty();

  if (options_.refuseCommand == command) {
    if (!isErase) Emit(MakeFrame(command, options_.refuseStatus), command, out);
    return;
  }
  if (command == kCmdFlash) {
    if (isErase) {
      std::fill(flash_.begin(), flash_.end(), kErased);
    } else if (data.size() == kBlockSize) {
      AnswerBlock(parameter, data, out);
    } else {
      Emit(MakeFrame(command, kNak), command, out);
    }
    return;
  }
  // Apart from flash writes, every command must carry no data, or it gets NAK.
  if (!data.empty()) {
    Emit(MakeFrame(command, kNak), command, out);
    return;
  }
  switch (command) {
    case kCmdIdentify: {
      std::array<std::uint8_t, 8> identity{};
      std::copy(options_.modelCode.begin(), options_.modelCode.end(), identity.begin());
      std::copy(kIdentityTail.begin(), kIdentityTail.end(), identity.begin() + 2);
      Emit(MakeFrame(command, kAck, identity), command, out);
      break;
    }
    case kCmdCheckMode:
      if (recording_) {
        Emit(MakeFrame(command, kRecording), command, out);
      } else {
        checkMode_ = true;
        Emit(MakeFrame(command, kAck), command, out);
      }
      break;
    case kCmdOtherMode:
      checkMode_ = false;
      Emit(MakeFrame(command, kAck), command, out);
      break;
    case kCmdStopRecording:
      recording_ = false;
      Emit(MakeFrame(command, kAck), command, out);
      break;
    default:
      Emit(MakeFrame(command, kNak), command, out);
      break;
  }
}

// A pulled cable wins over everything, even an out-of-range block number: nothing is stored or
// answered. Block n is stored at slot n + kBlockBase, so block 1 lands in slot 36.
void LoggerModel::AnswerBlock(std::uint8_t block, std::span<const std::uint8_t> data,
                              std::vector<std::uint8_t>& out) {
  if (options_.pullCableBlock == block) {
    lineCut_ = true;
    return;
  }
  if (block < kFirstBlock || block > kLastBlock) {
    Emit(MakeFrame(kCmdFlash, kNak), kCmdFlash, out);
    return;
  }
  const auto stored = std::span<std::uint8_t>(flash_).subspan((block + kBlockBase) * kBlockSize,
                                                             kBlockSize);
  std::copy(data.begin(), data.end(), stored.begin());
  // The flip goes into the stored flash, so the echo is a valid frame of what was actually kept;
  // the modulo keeps any badEchoByte inside the block.
  if (options_.badEchoBlock == block) stored[options_.badEchoByte % kBlockSize] ^= 0x01;

  if (options_.noEchoBlock == block) return;
  std::vector<std::uint8_t> echo = MakeFrame(kCmdFlash, kAck, stored);
  if (options_.otherBlockEchoBlock == block) {
    // Echoes the block numbered one higher, or kFirstBlock after kLastBlock, as it now stands in
    // flash.
    const std::size_t other = block == kLastBlock ? kFirstBlock : block + 1;
    const auto otherData = std::span<const std::uint8_t>(flash_).subspan(
        (other + kBlockBase) * kBlockSize, kBlockSize);
    echo = MakeFrame(kCmdFlash, kAck, otherData);
  }
  if (options_.brokenEchoBlock == block) echo = Broken(echo);
  if (options_.shortEchoBlock == block) echo.resize(std::min(echo.size(), options_.shortEchoBytes));
  Emit(echo, kCmdFlash, out);
}

// Frames shorter than kFrameOverhead come back unchanged. The checksum is recomputed after the
// command or length change, so only that field disagrees; a Checksum fault adds checksumError,
// e.g. 0x1234 + 0x0100 gives 0x1334.
std::vector<std::uint8_t> LoggerModel::Broken(std::span<const std::uint8_t> frame) const {
  std::vector<std::uint8_t> out(frame.begin(), frame.end());
  const std::size_t n = out.size();
  if (n < kFrameOverhead) return out;
  if (options_.frameFault == FrameFault::Command) out[1] ^= 0x01;
  if (options_.frameFault == FrameFault::Length) {
    const auto length = static_cast<std::uint16_t>((out[3] | (out[4] << 8)) - 1);
    out[3] = static_cast<std::uint8_t>(length & 0xFF);
    out[4] = static_cast<std::uint8_t>(length >> 8);
  }
  std::uint16_t sum = Sum16(std::span<const std::uint8_t>(out).first(n - 2));
  if (options_.frameFault == FrameFault::Checksum) {
    sum = static_cast<std::uint16_t>(sum + options_.checksumError);
  }
  out[n - 2] = static_cast<std::uint8_t>(sum & 0xFF);
  out[n - 1] = static_cast<std::uint8_t>(sum >> 8);
  return out;
}

void LoggerModel::Emit(std::span<const std::uint8_t> frame, std::uint8_t command,
                       std::vector<std::uint8_t>& answer) {
  std::vector<std::uint8_t> broken;
  // Flash echoes are broken through brokenEchoBlock instead, so this option leaves them alone;
  // broken holds the copy that the frame span then points at.
  if (options_.brokenAnswerCommand == command && command != kCmdFlash) {
    broken = Broken(frame);
    frame = broken;
  }
  // The stray byte precedes only the first answer of the model's life; answeredOnce_ is set even
  // when no stray byte is wanted.
  if (options_.strayByte && !answeredOnce_) answer.push_back(kStrayByte);
  answeredOnce_ = true;
  std::size_t now = frame.size();
  // With a partial answer, the first partialAnswerBytes go out now and the rest waits in
  // heldBack_; the default of 0 holds back the whole answer. Without one, nothing is held back.
  if (options_.partialAnswerCommand == command) now = std::min(now, options_.partialAnswerBytes);
  answer.insert(answer.end(), frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(now));
  heldBack_.insert(heldBack_.end(), frame.begin() + static_cast<std::ptrdiff_t>(now), frame.end());
}

std::vector<std::uint8_t> LoggerModel::Commands() const {
  std::vector<std::uint8_t> commands;
  for (const LoggerEvent& e : transcript_) {
    if (e.kind == LoggerEvent::Kind::Frame) commands.push_back(e.command);
  }
  return commands;
}

std::vector<int> LoggerModel::Blocks() const {
  std::vector<int> blocks;
  for (const LoggerEvent& e : transcript_) {
    // Frame events are logged before answering, so refused and out-of-range block writes are
    // listed too.
    if (e.kind == LoggerEvent::Kind::Frame && e.command == kCmdFlash && e.length == kBlockSize) {
      blocks.push_back(e.parameter);
    }
  }
  return blocks;
}

int LoggerModel::BreakCount() const {
  return static_cast<int>(std::count_if(transcript_.begin(), transcript_.end(), [](const LoggerEvent& e) {
    return e.kind == LoggerEvent::Kind::Break;
  }));
}

}  // namespace qmd
