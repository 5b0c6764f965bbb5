#pragma once
// An emulated QMD-318 logger: its side of the framed protocol as a pure
// byte-in/byte-out state machine. No I/O and no clock; whoever drives it
// passes the time of each batch of bytes so the transcript can show the pauses.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace qmd {

inline constexpr std::size_t kFlashSize = 1024 * 1024;
inline constexpr std::size_t kMaxFrameData = 1024;

// How a broken answer frame differs from a good one. The checksum is made to
// fit the other changes, so that only the field named is wrong.
enum class FrameFault {
  Checksum,  // the checksum is off by checksumError
  Command,   // another command code
  Length,    // a length field one below the data's length
};

// Faults to inject; the defaults make a healthy logger. Block numbers are
// those on the line (the frame's parameter byte).
struct LoggerOptions {
  std::optional<std::uint8_t> refuseCommand{};  // answered with refuseStatus (an erase is ignored)
  std::uint8_t refuseStatus = 0x15;           // NAK
  bool recording = false;                     // start in the recording state
  std::array<std::uint8_t, 2> modelCode = {0x67, 0x04};
  std::optional<std::uint8_t> badEchoBlock{};    // one data byte changed, valid frame
  std::size_t badEchoByte = 0x200;               // which byte of the block (0 to 1023)
  std::optional<std::uint8_t> brokenEchoBlock{};      // the echo's frame broken by frameFault
  std::optional<std::uint8_t> brokenAnswerCommand{};  // every answer to it broken so (not 0xC5)
  FrameFault frameFault = FrameFault::Checksum;
  std::uint16_t checksumError = 0x0100;
  // Stored right, but echoed with the data of the block written before it
  // (for block 60, block 1 as the erase left it).
  std::optional<std::uint8_t> otherBlockEchoBlock{};
  std::optional<std::uint8_t> noEchoBlock{};     // written, but never answered
  std::optional<std::uint8_t> shortEchoBlock{};  // only the first shortEchoBytes of the echo
  std::size_t shortEchoBytes = 1000;
  std::optional<std::uint8_t> pullCableBlock{};  // the line goes dead as this block arrives
  bool strayByte = false;                      // one byte of noise ahead of the first answer
  // Every answer to this command is split: partialAnswerBytes now, the rest
  // held back until the driver releases it (TakeHeldBack).
  std::optional<std::uint8_t> partialAnswerCommand{};
  std::size_t partialAnswerBytes = 0;
};

struct LoggerEvent {
  enum class Kind {
    Break,        // a 0x00 byte between frames
    Frame,        // a frame with a good checksum, answered or not
    BadChecksum,  // a complete frame whose checksum failed: answered with NAK
    Garbage,      // bytes dropped while hunting for a start byte (count in length)
  };
  Kind kind = Kind::Frame;
  std::uint8_t command = 0;
  std::uint8_t parameter = 0;
  std::uint16_t length = 0;
  std::uint64_t atMs = 0;  // time of the batch that brought the frame's start byte
};

class LoggerModel {
 public:
  explicit LoggerModel(LoggerOptions options = {});

  // Feeds bytes from the host; appends whatever the logger answers to `answer`.
  void Receive(std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>& answer,
               std::uint64_t atMs = 0);
  // Moves the held-back part of a split answer (see partialAnswerCommand) to `out`.
  bool TakeHeldBack(std::vector<std::uint8_t>& out);

  // True once the cable has been pulled: the driver must cut the line.
  bool LineCut() const { return lineCut_; }
  bool Recording() const { return recording_; }
  bool InCheckMode() const { return checkMode_; }

  std::span<const std::uint8_t> Flash() const { return flash_; }
  const std::vector<LoggerEvent>& Transcript() const { return transcript_; }
  // Command codes of the frames accepted, in order (bad checksums excluded).
  std::vector<std::uint8_t> Commands() const;
  // Block numbers of the block writes, in order.
  std::vector<int> Blocks() const;
  int BreakCount() const;

 private:
  void Take(std::uint8_t byte, std::vector<std::uint8_t>& answer, std::uint64_t atMs);
  void Hunt(std::uint8_t byte, std::uint64_t atMs);
  void DropFrameStart(std::vector<std::uint8_t>& answer, std::uint64_t atMs);
  void FrameComplete(std::vector<std::uint8_t>& answer);
  void Answer(std::uint8_t command, std::span<const std::uint8_t> request,
              std::vector<std::uint8_t>& out);
  void AnswerBlock(std::uint8_t block, std::span<const std::uint8_t> data,
                   std::vector<std::uint8_t>& out);
  void Emit(std::span<const std::uint8_t> frame, std::uint8_t command,
            std::vector<std::uint8_t>& answer);
  void NoteGarbage(std::uint64_t atMs);
  std::vector<std::uint8_t> Broken(std::span<const std::uint8_t> frame) const;

  LoggerOptions options_;
  std::vector<std::uint8_t> flash_;
  bool recording_;
  bool checkMode_ = false;
  bool lineCut_ = false;
  bool answeredOnce_ = false;

  std::vector<std::uint8_t> frame_;  // the frame being gathered, empty while hunting
  std::uint64_t frameStartMs_ = 0;
  std::vector<std::uint8_t> heldBack_;
  std::vector<LoggerEvent> transcript_;
};

// Builds a frame (start byte, command, status/parameter, length, data, checksum).
std::vector<std::uint8_t> MakeFrame(std::uint8_t command, std::uint8_t status,
                                    std::span<const std::uint8_t> data = {});

}  // namespace qmd
