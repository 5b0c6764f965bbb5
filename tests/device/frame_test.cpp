/*
 * Checks the two frame primitives on their own. BuildFrame lays out SOH 0x01, command, status, a
 * 16-bit length low byte first, the data, and a 16-bit checksum, low byte first, of every byte
 * before it, as in 0x01 + 0x35 = 0x36. Sb_CheckRecvData tests a received frame in a fixed order
 * and reports only the first failure, with its own negative code and one log line.
 */
#include "device/frame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scripted_line.h"

namespace qmd::test {
namespace {

Bytes Frame(std::uint8_t command, std::uint8_t status, const Bytes& data = {}) {
  Bytes out(data.size() + kFrameOverhead);
  BuildFrame(command, status, data, out);
  return out;
}

TEST(BuildFrame, MatchesTheLoggersExamples) {
  EXPECT_EQ(Frame(0x35, 0x00), (Bytes{0x01, 0x35, 0x00, 0x00, 0x00, 0x36, 0x00}));
  EXPECT_EQ(Frame(0xC5, 0x00), (Bytes{0x01, 0xC5, 0x00, 0x00, 0x00, 0xC6, 0x00}));
  EXPECT_EQ(Frame(0x70, kAck), (Bytes{0x01, 0x70, 0x06, 0x00, 0x00, 0x77, 0x00}));
  EXPECT_EQ(Frame(0x32, kAck), (Bytes{0x01, 0x32, 0x06, 0x00, 0x00, 0x39, 0x00}));
}

TEST(BuildFrame, CarriesLengthLowByteFirstAndWrapsTheChecksum) {
  const Bytes frame = Frame(kCmdFlash, 0x3C, Bytes(kBlockSize, 0xFF));
  ASSERT_EQ(frame.size(), kBlockFrameSize);
  EXPECT_EQ(frame[3], 0x00);
  EXPECT_EQ(frame[4], 0x04);
  // 0x01 + 0xC5 + 0x3C + 0x04 + 1024 * 0xFF = 261,378: only the low 16 bits stay.
  const unsigned sum = (0x01 + 0xC5 + 0x3C + 0x04 + 1024u * 0xFF) % 65536u;
  EXPECT_EQ(frame[1029], sum & 0xFF);
  EXPECT_EQ(frame[1030], sum >> 8);
}

// A frame without data takes 7 bytes, so a 6-byte output is refused with a size of 0.
TEST(BuildFrame, RefusesAnOutputThatCannotHoldTheFrame) {
  std::array<std::uint8_t, 6> tooSmall{};
  EXPECT_EQ(BuildFrame(0x35, 0, {}, tooSmall), 0u);
}

// `receivedCount` is the count handed in and need not match the buffer's size; `result` runs -1
// SOH, -2 command, -3 NAK, -4 recording, -5 status, -6 length, -7 checksum.
struct CheckRow {
  std::string name;
  Bytes frame;
  int receivedCount;
  std::uint8_t expectedCommand;
  int result;
  std::string line;  // empty: nothing logged
};

// Replaces one byte without refitting the checksum, so later checks may fail too; the rows rely on
// the order to see only the first.
Bytes With(Bytes frame, std::size_t index, std::uint8_t value) {
  frame[index] = value;
  return frame;
}

// A full-size ACK echo whose byte sum runs far past 65535.
Bytes HeavyEcho() { return Frame(kCmdFlash, kAck, Bytes(kBlockSize, 0xFF)); }

std::vector<CheckRow> CheckRows() {
  const Bytes nakBadSum = With(Frame(0x35, kNak), 5, 0x99);
  // 1031, the full echo of one 1024-byte block.
  const int echoCount = static_cast<int>(kBlockFrameSize);
  // Several rows break more than one field: WrongSohWhateverElse also has a bad command and
  // checksum, NakWithBadChecksum shows NAK is judged before the checksum, and
  // AckLengthNotCountMinusSeven shows the length field must equal the count minus 7.
  return {
      {"AckStopRec", Frame(0x32, kAck), 7, 0x32, 0, ""},
      {"AckCheckMode", Frame(0x70, kAck), 7, 0x70, 0, ""},
      {"AckWithData", Frame(0x35, kAck, {0x67, 0x04, 1, 2, 3, 4, 5, 6}), 15, 0x35, 0, ""},
      {"WrongSohWhateverElse", With(With(nakBadSum, 0, 0x02), 1, 0x99), 7, 0x35, -1,
       "Sb_CheckRecvData: SOH Error."},
      {"CommandMismatchEvenWithNak", Frame(0x71, kNak), 7, 0x70, -2,
       "Sb_CheckRecvData: Command Mismatch."},
      {"ValidAckForAnotherCommand", Frame(0x32, kAck), 7, 0x70, -2,
       "Sb_CheckRecvData: Command Mismatch."},
      {"NakWithBadChecksum", nakBadSum, 7, 0x35, -3, "Sb_CheckRecvData: NAK Receive."},
      {"RecordingWithBadLength", With(Frame(0x70, kRecording), 3, 0x08), 7, 0x70, -4,
       "Sb_CheckRecvData: Recording Mode."},
      {"UnknownStatus", Frame(0x70, 0x07), 7, 0x70, -5, "Sb_CheckRecvData: Status Error."},
      {"AckWithWrongLengthAndChecksum", With(With(Frame(0x32, kAck), 3, 0x01), 5, 0x00), 7,
       0x32, -6, "Sb_CheckRecvData: Data Length Error."},
      {"AckLengthNotCountMinusSeven", Frame(0x35, kAck, Bytes(8, 0)), 7, 0x35, -6,
       "Sb_CheckRecvData: Data Length Error."},
      {"AckWithBadChecksum", With(Frame(0x32, kAck), 6, 0x01), 7, 0x32, -7,
       "Sb_CheckRecvData: Check Sum Error."},
      {"LongFrameChecksumModulo65536", HeavyEcho(), echoCount, kCmdFlash, 0, ""},
      {"LongFrameChecksumOffByOne", With(HeavyEcho(), 1029, HeavyEcho()[1029] ^ 1), echoCount,
       kCmdFlash, -7, "Sb_CheckRecvData: Check Sum Error."},
      {"CountBeyondTheBuffer", Frame(0x32, kAck), 16, 0x32, -6,
       "Sb_CheckRecvData: Data Length Error."},
      {"EmptyBuffer", Bytes{}, 0, 0x32, -1, "Sb_CheckRecvData: SOH Error."},
  };
}

class CheckRecvDataTest : public ::testing::TestWithParam<CheckRow> {};

TEST_P(CheckRecvDataTest, FirstFailingTestDecidesAndLogsOneLine) {
  const CheckRow& row = GetParam();
  UpdateLog log;
  const Bytes before = row.frame;
  EXPECT_EQ(Sb_CheckRecvData(row.frame, row.receivedCount, row.expectedCommand, log),
            row.result);
  const std::vector<std::string> expected =
      row.line.empty() ? std::vector<std::string>{} : std::vector<std::string>{row.line};
  EXPECT_EQ(log.lines(), expected);
  // The check must leave the received buffer as it was.
  EXPECT_EQ(row.frame, before);
}

INSTANTIATE_TEST_SUITE_P(FixedOrder, CheckRecvDataTest, ::testing::ValuesIn(CheckRows()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace qmd::test
