/*
 * Tests the preparation commands (identify, check mode with argument 1 or 2, stop recording, flash
 * clear) over the scripted line and manual clock. RunRoutine maps a Routine to its call so one
 * table can drive them all. The wire test pins each request's bytes and timing; the result table
 * feeds good, short, long, altered or missing answers and forced write or read failures, and
 * checks the return code and log lines.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "device/device_commands.h"
#include "device/frame.h"
#include "scripted_line.h"

namespace qmd::test {
namespace {

enum class Routine { Identify, CheckMode, OtherMode, StopRec, ClearFlash };

int RunRoutine(Routine routine, SerialPort& port, UpdateLog& log) {
  switch (routine) {
    case Routine::Identify: return Sb_IsConnect_QMD318(port, log);
    case Routine::CheckMode: return Sb_CheckMode(port, 1, log);
    case Routine::OtherMode: return Sb_CheckMode(port, 2, log);
    case Routine::StopRec: return Sb_StopRec(port, log);
    case Routine::ClearFlash: return Sb_ClearFlash(port, log);
  }
  // Reached only for a value outside the five enumerators; 99 matches no routine result.
  return 99;
}

Bytes Frame(std::uint8_t command, std::uint8_t status, const Bytes& data = {}) {
  Bytes out(data.size() + kFrameOverhead);
  BuildFrame(command, status, data, out);
  return out;
}

// Identify answer with 8 data bytes, the first two the model low byte first; 0x67 0x04 is the pair
// the rows accept.
Bytes Identity(std::uint8_t low, std::uint8_t high, std::uint8_t status = kAck) {
  return Frame(kCmdIdentify, status, {low, high, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66});
}

// `frame` with byte `at` XORed by `flip`; the checksum made to fit unless it
// is the byte changed, so only that one field is wrong.
Bytes Changed(Bytes frame, std::size_t at, std::uint8_t flip) {
  frame[at] ^= flip;
  // True only when the flipped byte lies before the two checksum bytes; flipping either of those,
  // such as byte 14 of the 15-byte identity answer, leaves the checksum wrong.
  if (at + 2 < frame.size()) {
    std::uint16_t sum = 0;
    // Sum of every byte before the checksum, wrapped to 16 bits.
    for (std::size_t i = 0; i + 2 < frame.size(); ++i) sum = static_cast<std::uint16_t>(sum + frame[i]);
    frame[frame.size() - 2] = static_cast<std::uint8_t>(sum & 0xFF);
    frame[frame.size() - 1] = static_cast<std::uint8_t>(sum >> 8);
  }
  return frame;
}

// Joins two answers, for a stray byte ahead of a good answer or a doubled answer.
Bytes Concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class CommandTest : public ::testing::Test {
 protected:
  ManualClock clock;
  ScriptedLine line{clock};
  SerialPort port{line.MakeDevice(), LinkServices{&clock, {}}};
  UpdateLog log;
};

// `reads` is false for flash clear, which sends without reading an answer; `endMs` is the clock
// when the routine returns.
struct WireRow {
  Routine routine;
  Bytes request;
  bool reads;
  std::uint64_t endMs;
};

class CommandWireTest : public CommandTest, public ::testing::WithParamInterface<WireRow> {};

// Break byte alone, 100 ms, the request, 100 ms, one read of up to 16 bytes.
TEST_P(CommandWireTest, SendsBreakThenRequestAndReadsOnce) {
  const WireRow& row = GetParam();
  RunRoutine(row.routine, port, log);
  ASSERT_EQ(line.writes().size(), 2u);
  EXPECT_EQ(line.writes()[0].bytes, Bytes{0x00});
  EXPECT_EQ(line.writes()[0].atMs, 0u);
  EXPECT_EQ(line.writes()[1].bytes, row.request);
  EXPECT_EQ(line.writes()[1].atMs, 100u);
  if (row.reads) {
    ASSERT_EQ(line.reads().size(), 1u);
    EXPECT_EQ(line.reads()[0].atMs, 200u);
    EXPECT_EQ(line.reads()[0].asked, 16u);
  } else {
    EXPECT_TRUE(line.reads().empty());
  }
  // Flash clear stops at 100 ms, right after its request, with no pause; the others end after
  // their read at 200 ms.
  EXPECT_EQ(clock.NowMs(), row.endMs);
}

// Check mode argument 1 sends command 0x70 and 2 sends 0x71; each checksum is 0x01 plus the
// command, as status and length are zero.
INSTANTIATE_TEST_SUITE_P(
    Requests, CommandWireTest,
    ::testing::Values(WireRow{Routine::Identify, {0x01, 0x35, 0x00, 0x00, 0x00, 0x36, 0x00}, true, 200},
                      WireRow{Routine::CheckMode, {0x01, 0x70, 0x00, 0x00, 0x00, 0x71, 0x00}, true, 200},
                      WireRow{Routine::OtherMode, {0x01, 0x71, 0x00, 0x00, 0x00, 0x72, 0x00}, true, 200},
                      WireRow{Routine::StopRec, {0x01, 0x32, 0x00, 0x00, 0x00, 0x33, 0x00}, true, 200},
                      WireRow{Routine::ClearFlash, {0x01, 0xC5, 0x00, 0x00, 0x00, 0xC6, 0x00}, false, 100}));

// `forced` pairs a write number (1 break, 2 request) with the result that write reports; a nonzero
// `readFailure` is what the read returns, and that value appears in the log as len.
struct ResultRow {
  std::string name;
  Routine routine;
  Bytes answer;                              // readable once the request is written
  std::vector<std::pair<int, int>> forced;   // write number, reported result
  int readFailure;
  int result;
  std::vector<std::string> lines;
};

class CommandResultTest : public CommandTest, public ::testing::WithParamInterface<ResultRow> {};

TEST_P(CommandResultTest, GivesTheResultAndLogLines) {
  const ResultRow& row = GetParam();
  line.Answer(2, row.answer);
  for (const auto& [write, result] : row.forced) line.ForceWriteResult(write, result);
  line.FailReads(row.readFailure);
  EXPECT_EQ(RunRoutine(row.routine, port, log), row.result);
  EXPECT_EQ(log.lines(), row.lines);
}

// Identify passes with 15 answer bytes where 9 or 16 fail, and stop recording fails on 14; a
// request write one byte short (6 of 7) still fails. An answer that fails Sb_CheckRecvData gives
// -3 from identify, -1 from stop recording, and -1 from check mode except -4 for recording mode.
std::vector<ResultRow> ResultRows() {
  const Bytes good = Identity(0x67, 0x04);
  const Bytes ack70 = Frame(0x70, kAck);
  const Bytes ack32 = Frame(0x32, kAck);
  Bytes ack32BadSum = ack32;
  // Flipping the low checksum byte leaves every other field valid.
  ack32BadSum[5] ^= 0xFF;
  return {
      {"IdentifyOk", Routine::Identify, good, {}, 0, 0, {}},
      {"IdentifyBreakFails", Routine::Identify, good, {{1, 0}}, 0, -1,
       {"Sb_IsConnect_QMD318: Break Command Send Error."}},
      {"IdentifyRequestShort", Routine::Identify, good, {{2, 3}}, 0, -1,
       {"Sb_IsConnect_QMD318: Send Data Error."}},
      {"IdentifyRequestFails", Routine::Identify, good, {{2, kCommWriteFailed}}, 0, -1,
       {"Sb_IsConnect_QMD318: Send Data Error."}},
      {"IdentifyPartialAnswer", Routine::Identify, Bytes(good.begin(), good.begin() + 9), {}, 0,
       -1, {"Sb_IsConnect_QMD318: Receive Length Error.(len=9)"}},
      {"IdentifyStrayByte", Routine::Identify, Concat({0x00}, good), {}, 0, -1,
       {"Sb_IsConnect_QMD318: Receive Length Error.(len=16)"}},
      {"IdentifyNoAnswer", Routine::Identify, {}, {}, 0, -1,
       {"Sb_IsConnect_QMD318: Receive Length Error.(len=0)"}},
      {"IdentifyReadFails", Routine::Identify, good, {}, kCommReadFailed, -1,
       {"Sb_IsConnect_QMD318: Receive Length Error.(len=-5)"}},
      {"IdentifySwappedModel", Routine::Identify, Identity(0x04, 0x67), {}, 0, -2,
       {"Sb_IsConnect_QMD318: Not QMD-318."}},
      {"IdentifyNak", Routine::Identify, Identity(0x67, 0x04, kNak), {}, 0, -3,
       {"Sb_CheckRecvData: NAK Receive."}},
      {"IdentifyWrongCommand", Routine::Identify, Frame(0x36, kAck, Bytes(8, 0)), {}, 0, -3,
       {"Sb_CheckRecvData: Command Mismatch."}},
      {"IdentifyOnlyFirstModelByteRight", Routine::Identify, Identity(0x67, 0x05), {}, 0, -2,
       {"Sb_IsConnect_QMD318: Not QMD-318."}},
      {"IdentifyOnlySecondModelByteRight", Routine::Identify, Identity(0x66, 0x04), {}, 0, -2,
       {"Sb_IsConnect_QMD318: Not QMD-318."}},
      {"IdentifyBadStartByte", Routine::Identify, Changed(good, 0, 0x03), {}, 0, -3,
       {"Sb_CheckRecvData: SOH Error."}},
      {"IdentifyBadLengthField", Routine::Identify, Changed(good, 3, 0x01), {}, 0, -3,
       {"Sb_CheckRecvData: Data Length Error."}},
      {"IdentifyChecksumHighByte", Routine::Identify, Changed(good, 14, 0x01), {}, 0, -3,
       {"Sb_CheckRecvData: Check Sum Error."}},
      {"IdentifyOtherStatus", Routine::Identify, Identity(0x67, 0x04, 0x07), {}, 0, -3,
       {"Sb_CheckRecvData: Status Error."}},
      {"CheckModeOk", Routine::CheckMode, ack70, {}, 0, 0, {"Sb_CheckMode: CheckMode Completed."}},
      {"OtherModeOk", Routine::OtherMode, Frame(0x71, kAck), {}, 0, 0,
       {"Sb_CheckMode: CheckMode Completed."}},
      {"CheckModeRecording", Routine::CheckMode, Frame(0x70, kRecording), {}, 0, -4,
       {"Sb_CheckRecvData: Recording Mode."}},
      {"CheckModeNak", Routine::CheckMode, Frame(0x70, kNak), {}, 0, -1,
       {"Sb_CheckRecvData: NAK Receive."}},
      {"CheckModeBadLengthField", Routine::CheckMode, Changed(ack70, 3, 0x01), {}, 0, -1,
       {"Sb_CheckRecvData: Data Length Error."}},
      {"CheckModeChecksumHighByte", Routine::CheckMode, Changed(ack70, 6, 0x01), {}, 0, -1,
       {"Sb_CheckRecvData: Check Sum Error."}},
      {"CheckModeAnswerOfOtherMode", Routine::OtherMode, ack70, {}, 0, -1,
       {"Sb_CheckRecvData: Command Mismatch."}},
      {"CheckModeBreakFails", Routine::CheckMode, ack70, {{1, kCommWriteFailed}}, 0, -1,
       {"Sb_CheckMode: Break Command Send Error."}},
      {"CheckModeRequestShort", Routine::CheckMode, ack70, {{2, 6}}, 0, -1,
       {"Sb_CheckMode: Send Data Error."}},
      {"CheckModeNoAnswer", Routine::CheckMode, {}, {}, 0, -1,
       {"Sb_CheckMode: Receive Length Error.(len=0)"}},
      {"StopRecOk", Routine::StopRec, ack32, {}, 0, 0, {"Sb_StopRec: Stop Recording Completed."}},
      {"StopRecBadChecksum", Routine::StopRec, ack32BadSum, {}, 0, -1,
       {"Sb_CheckRecvData: Check Sum Error."}},
      {"StopRecRecording", Routine::StopRec, Frame(0x32, kRecording), {}, 0, -1,
       {"Sb_CheckRecvData: Recording Mode."}},
      {"StopRecBreakFails", Routine::StopRec, ack32, {{1, 0}}, 0, -1,
       {"Sb_StopRec: Break Command Send Error."}},
      {"StopRecRequestFails", Routine::StopRec, ack32, {{2, kCommWriteFailed}}, 0, -1,
       {"Sb_StopRec: Send Data Error."}},
      {"StopRecLongAnswer", Routine::StopRec, Concat(ack32, ack32), {}, 0, -1,
       {"Sb_StopRec: Receive Length Error.(len=14)"}},
      {"ClearFlashUnanswered", Routine::ClearFlash, {}, {}, 0, 0,
       {"Sb_ClearFlash: Flash Clear Command Send Completed."}},
      {"ClearFlashBreakFails", Routine::ClearFlash, {}, {{1, 0}}, 0, -1,
       {"Sb_ClearFlash: Break Command Send Error."}},
      {"ClearFlashRequestShort", Routine::ClearFlash, {}, {{2, 5}}, 0, -1,
       {"Sb_ClearFlash: Send Data Error."}},
  };
}

INSTANTIATE_TEST_SUITE_P(Table, CommandResultTest, ::testing::ValuesIn(ResultRows()),
                         [](const auto& info) { return info.param.name; });

// Nothing follows a failed break: no request, no read and not even the 100 ms pause, so the clock
// stays at 0.
TEST_F(CommandTest, FailedBreakSendsNothingMore) {
  line.ForceWriteResult(1, 0);
  EXPECT_EQ(Sb_StopRec(port, log), -1);
  EXPECT_EQ(line.writes().size(), 1u);
  EXPECT_TRUE(line.reads().empty());
  EXPECT_EQ(clock.NowMs(), 0u);
}

TEST_F(CommandTest, ClosedPortFailsAtTheBreakWithoutWaiting) {
  // A default-built port has no device, so the very first write, the break, fails.
  SerialPort none;
  EXPECT_EQ(Sb_IsConnect_QMD318(none, log), -1);
  EXPECT_EQ(log.lines(), std::vector<std::string>{"Sb_IsConnect_QMD318: Break Command Send Error."});
}

}  // namespace
}  // namespace qmd::test
