/*
 * Drives Sb_WriteFlash over a ScriptedLine whose waits advance a ManualClock, so every write and
 * read is recorded with its simulated millisecond. Each test fills the image with a
 * position-dependent pattern, queues the device's answer with Answer, keyed to the write after
 * which it becomes readable, and may force the result a write reports. The cases cover the frame
 * layout and break timing, an echo arriving in pieces, and the failures, each returning -1 with
 * exactly one log line.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "device/device_commands.h"
#include "device/frame.h"
#include "scripted_line.h"

namespace qmd::test {
namespace {

// Builds the echo a device would send for `block`: a full flash frame with the given status and
// that block's 1024 image bytes, so a test can queue a correct answer or alter one.
Bytes Echo(const FirmwareImage& image, int block, std::uint8_t status = kAck) {
  const auto data = image.bytes().subspan(BlockOffset(block), kBlockSize);
  Bytes out(kBlockFrameSize);
  BuildFrame(kCmdFlash, status, data, out);
  return out;
}

class FlashWriteTest : public ::testing::Test {
 protected:
  FlashWriteTest() {
    // Every byte tells its offset apart from its neighbours and from the next block.
    auto bytes = image->bytes();
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      // i = 0 gives 0x00 and i = 1024 gives 0x00 ^ 1 = 0x01, so the first bytes of neighbouring
      // blocks differ even where i * 7 repeats its low byte.
      bytes[i] = static_cast<std::uint8_t>((i * 7) ^ (i >> 10));
    }
  }

  ManualClock clock;
  ScriptedLine line{clock};
  SerialPort port{line.MakeDevice(), LinkServices{&clock, {}}};
  UpdateLog log;
  std::unique_ptr<FirmwareImage> image = std::make_unique<FirmwareImage>();
};

// `block` is what the test passes; `b` is the block byte expected in the frame's status slot and
// `offset` where the sent data must come from.
struct BlockRow {
  int block;
  std::uint8_t b;
  std::uint32_t offset;
  std::uint16_t checksum;  // worked out apart from the code under test
  std::string okLine;
};

class BlockFrameTest : public FlashWriteTest, public ::testing::WithParamInterface<BlockRow> {};

TEST_P(BlockFrameTest, SendsBreakThenTheBlockFrameAndAcceptsItsEcho) {
  const BlockRow& row = GetParam();
  // The echo is keyed to write 2, the frame after the break, and built from `b`, the block the
  // frame actually names.
  line.Answer(2, Echo(*image, row.b));
  EXPECT_EQ(Sb_WriteFlash(port, *image, row.block, 1, log), 0);
  EXPECT_EQ(log.lines(), std::vector<std::string>{row.okLine});

  ASSERT_EQ(line.writes().size(), 2u);
  EXPECT_EQ(line.writes()[0].bytes, Bytes{0x00});
  EXPECT_EQ(line.writes()[0].atMs, 0u);
  const Bytes& frame = line.writes()[1].bytes;
  EXPECT_EQ(line.writes()[1].atMs, 100u);
  ASSERT_EQ(frame.size(), kBlockFrameSize);
  // SOH, flash command, block byte in the status slot, then the length 1024 as 0x00 0x04, low byte
  // first.
  EXPECT_EQ(Bytes(frame.begin(), frame.begin() + 5), (Bytes{0x01, 0xC5, row.b, 0x00, 0x04}));
  const auto expected = image->bytes().subspan(row.offset, kBlockSize);
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), frame.begin() + 5));
  EXPECT_EQ(frame[1029], row.checksum & 0xFF);
  EXPECT_EQ(frame[1030], row.checksum >> 8);

  // First poll of the timed read: 1000 ms after the frame, plus one 100 ms interval.
  ASSERT_FALSE(line.reads().empty());
  EXPECT_EQ(line.reads()[0].atMs, 1200u);
  EXPECT_EQ(line.reads()[0].asked, kBlockFrameSize);
}

// Block 316 is 0x13C and is sent exactly like block 60, as 0x3C from 0x17C00; block 1 starts at
// 0x09000 and each later block 0x400 further, so 60 is 0x09000 + 59 * 0x400.
INSTANTIATE_TEST_SUITE_P(Blocks, BlockFrameTest,
                         ::testing::Values(BlockRow{60, 0x3C, 0x17C00, 0xFF06,
                                                    "Sb_WriteFlash: 3c(17c00) OK."},
                                           BlockRow{1, 0x01, 0x09000, 0xFECB,
                                                    "Sb_WriteFlash: 01(09000) OK."},
                                           BlockRow{256 + 60, 0x3C, 0x17C00, 0xFF06,
                                                    "Sb_WriteFlash: 3c(17c00) OK."}));

TEST_F(FlashWriteTest, WithoutBreakTheFrameIsFirstAndNotDelayed) {
  line.Answer(1, Echo(*image, 5));
  EXPECT_EQ(Sb_WriteFlash(port, *image, 5, 0, log), 0);
  ASSERT_EQ(line.writes().size(), 1u);
  EXPECT_EQ(line.writes()[0].atMs, 0u);
  EXPECT_EQ(line.writes()[0].bytes[0], 0x01);
}

TEST_F(FlashWriteTest, EchoInPiecesIsAcceptedBeforeTheTimeout) {
  const Bytes echo = Echo(*image, 2);
  // The third argument is the millisecond from which a piece is readable; 1200 is the first poll,
  // so the first 300 bytes come in at once.
  line.Answer(2, Bytes(echo.begin(), echo.begin() + 300), 1200);
  line.Answer(2, Bytes(echo.begin() + 300, echo.begin() + 700), 3000);
  // 17 + 19 silent polls before the last piece: 3600 ms of the 4000 allowed.
  line.Answer(2, Bytes(echo.begin() + 700, echo.end()), 5000);
  EXPECT_EQ(Sb_WriteFlash(port, *image, 2, 1, log), 0);
  // The run ends at the poll that took the last piece, so the read stops once 1031 bytes are in
  // instead of sitting out its timeout.
  EXPECT_EQ(clock.NowMs(), 5000u);
}

// `forcedWrite` picks the write (1 break, 2 frame) whose reported result becomes `forcedResult`;
// `writesMade` is how many writes the line must have seen.
struct FailureRow {
  std::string name;
  int forcedWrite;   // 0: none
  int forcedResult;
  int echoChange;    // 0 good echo, 2 short NAK, 3 none
  std::string line;
  std::size_t writesMade;
};

class FlashWriteFailureTest : public FlashWriteTest,
                              public ::testing::WithParamInterface<FailureRow> {};

TEST_P(FlashWriteFailureTest, EndsWithMinusOneAndOneLine) {
  const FailureRow& row = GetParam();
  Bytes echo = Echo(*image, 37);
  if (row.echoChange == 2) echo = {0x01, 0xC5, kNak, 0x00, 0x00, 0xCB, 0x00};
  if (row.echoChange == 3) echo.clear();
  line.Answer(2, echo);
  if (row.forcedWrite != 0) line.ForceWriteResult(row.forcedWrite, row.forcedResult);
  EXPECT_EQ(Sb_WriteFlash(port, *image, 37, 1, log), -1);
  EXPECT_EQ(log.lines(), std::vector<std::string>{row.line});
  EXPECT_EQ(line.writes().size(), row.writesMade);
}

// A failed break stops after one write; a frame write reporting 1000 of 1031 bytes fails like an
// outright error; the logged rtn is the number of echo bytes that came in.
INSTANTIATE_TEST_SUITE_P(
    Table, FlashWriteFailureTest,
    ::testing::Values(
        FailureRow{"BreakFails", 1, 0, 0, "Sb_WriteFlash: Break Command Send Error.", 1},
        FailureRow{"FrameShort", 2, 1000, 0, "Sb_WriteFlash: Send Data Error.", 2},
        FailureRow{"FrameFails", 2, kCommWriteFailed, 0, "Sb_WriteFlash: Send Data Error.", 2},
        FailureRow{"ShortNak", 0, 0, 2, "Sb_WriteFlash: Receive Length Error.(rtn=7)", 2},
        FailureRow{"NoEcho", 0, 0, 3, "Sb_WriteFlash: Receive Length Error.(rtn=0)", 2}),
    [](const auto& info) { return info.param.name; });

// A whole 1031-byte echo that is wrong in one place: in its data (at either
// end of the block, either side of its middle, or anywhere else), in its
// frame, or the data of another block. The checksum is made to fit unless
// the checksum is the fault, so only the one change can fail the block.
constexpr const char* kCompareError = "Sb_WriteFlash: Data Compare Error.";

struct EchoFaultRow {
  std::string name;
  std::size_t at;         // the frame byte changed
  std::uint8_t flip;      // XORed into it
  bool fixChecksum;
  int otherBlock;         // nonzero: echo this block's data instead
  std::string line;
};

class BadEchoTest : public FlashWriteTest, public ::testing::WithParamInterface<EchoFaultRow> {};

TEST_P(BadEchoTest, FailsTheBlock) {
  const EchoFaultRow& row = GetParam();
  // Block 38's echo is a valid frame carrying the wrong data, so only the comparison with block
  // 37's image bytes can catch it.
  Bytes echo = Echo(*image, row.otherBlock != 0 ? row.otherBlock : 37);
  echo[row.at] ^= row.flip;
  if (row.fixChecksum) {
    std::uint16_t sum = 0;
    // The checksum is the 16-bit wrapped sum of the 1029 bytes before it, refitted after the flip.
    for (std::size_t i = 0; i < 1029; ++i) sum = static_cast<std::uint16_t>(sum + echo[i]);
    echo[1029] = static_cast<std::uint8_t>(sum & 0xFF);
    echo[1030] = static_cast<std::uint8_t>(sum >> 8);
  }
  line.Answer(2, echo);
  EXPECT_EQ(Sb_WriteFlash(port, *image, 37, 1, log), -1);
  EXPECT_EQ(log.lines(), std::vector<std::string>{row.line});
}
// Frame faults are reported by Sb_CheckRecvData instead of as a compare error; 0x06 is the ACK
// status, so StatusNak makes it 0x15 and StatusOther 0x07.
INSTANTIATE_TEST_SUITE_P(
    Table, BadEchoTest,
    ::testing::Values(
        EchoFaultRow{"FirstDataByte", 5 + 0, 0x01, true, 0, kCompareError},
        EchoFaultRow{"DataByte511", 5 + 511, 0x80, true, 0, kCompareError},
        EchoFaultRow{"DataByte512", 5 + 512, 0x01, true, 0, kCompareError},
        EchoFaultRow{"DataByte300", 5 + 300, 0x10, true, 0, kCompareError},
        EchoFaultRow{"LastDataByte", 5 + 1023, 0x01, true, 0, kCompareError},
        EchoFaultRow{"AnotherBlocksData", 0, 0x00, true, 38, kCompareError},
        EchoFaultRow{"ChecksumLowByte", 1029, 0x01, false, 0, "Sb_CheckRecvData: Check Sum Error."},
        EchoFaultRow{"ChecksumHighByte", 1030, 0x01, false, 0, "Sb_CheckRecvData: Check Sum Error."},
        EchoFaultRow{"StartByte", 0, 0x03, true, 0, "Sb_CheckRecvData: SOH Error."},
        EchoFaultRow{"Command", 1, 0x01, true, 0, "Sb_CheckRecvData: Command Mismatch."},
        EchoFaultRow{"LengthField", 3, 0x01, true, 0, "Sb_CheckRecvData: Data Length Error."},
        EchoFaultRow{"StatusNak", 2, 0x06 ^ 0x15, true, 0, "Sb_CheckRecvData: NAK Receive."},
        EchoFaultRow{"StatusOther", 2, 0x06 ^ 0x07, true, 0, "Sb_CheckRecvData: Status Error."}),
    [](const auto& info) { return info.param.name; });

TEST_F(FlashWriteTest, ShortAnswerWaitsFortySilentPolls) {
  // Seven bytes never reach the 1031 asked for, so the read keeps polling until 40 silent polls
  // have passed.
  line.Answer(2, {0x01, 0xC5, kNak, 0x00, 0x00, 0xCB, 0x00});
  EXPECT_EQ(Sb_WriteFlash(port, *image, 1, 1, log), -1);
  // 100 break + 1000 pause + one poll that brought the 7 bytes + 40 silent polls.
  EXPECT_EQ(clock.NowMs(), 100u + 1000u + 100u + 4000u);
}

}  // namespace
}  // namespace qmd::test
