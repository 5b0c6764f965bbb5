/*
 * Drives a MemoryPort, the in-memory line in front of a LoggerModel, on a ManualClock, so every
 * delay is set by SleepMs rather than waited for. Each test builds the model and port through Use,
 * writes frames, advances the clock and checks what reads deliver: unpaced, paced to line speed,
 * with an answer's tail held back, or with a pulled cable.
 */
#include "sim/memory_port.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace qmd {
namespace {

using Bytes = std::vector<std::uint8_t>;

const Bytes kBreak = {0x00};
const Bytes kIdentify = {0x01, 0x35, 0x00, 0x00, 0x00, 0x36, 0x00};

// A block-write frame whose 1024 data bytes all equal the block number; the tests expect it to be
// 1031 bytes on the line.
Bytes Block(std::uint8_t block) { return MakeFrame(0xC5, block, Bytes(1024, block)); }

class MemoryPortTest : public testing::Test {
 protected:
  // The port is built from *model_, so the model must be emplaced first; declared before port_, it
  // is also destroyed after it.
  void Use(LoggerOptions logger, MemoryPortOptions line = {}) {
    model_.emplace(logger);
    port_.emplace(*model_, clock_, line);
  }
  int ReadNow() {
    // 2048 bytes is more than any answer here, so one call takes all that has been delivered so
    // far.
    std::array<std::uint8_t, 2048> buffer{};
    return port_->Read(buffer);
  }

  ManualClock clock_;
  std::optional<LoggerModel> model_;
  std::optional<MemoryPort> port_;
};

TEST_F(MemoryPortTest, InstantLineAnswersAtOnceAndRecordsBatchTimes) {
  Use({});
  EXPECT_EQ(port_->Write(kBreak), 1);
  clock_.SleepMs(100);
  EXPECT_EQ(port_->Write(kIdentify), 7);
  EXPECT_EQ(ReadNow(), 15);
  EXPECT_EQ(ReadNow(), 0);

  // Each Write becomes one batch stamped with the clock at that moment: 0 ms for the break, 100 ms
  // for the frame.
  ASSERT_EQ(port_->Batches().size(), 2u);
  EXPECT_EQ(port_->Batches()[0].atMs, 0u);
  EXPECT_EQ(port_->Batches()[0].bytes, kBreak);
  EXPECT_EQ(port_->Batches()[1].atMs, 100u);
  EXPECT_EQ(port_->Batches()[1].bytes, kIdentify);
}

// 19200 baud, 11 bits a byte: a 1031-byte frame takes 590.6 ms each way, so
// the echo of a block is complete 1181.3 ms after it was written.
TEST_F(MemoryPortTest, PacedLineDeliversAtLineSpeed) {
  Use({}, {.paced = true});
  port_->Write(kIdentify);
  clock_.SleepMs(12);  // request 4.0 ms + answer 8.6 ms
  EXPECT_GT(ReadNow(), 0);
  EXPECT_LT(port_->Pending(), 15u);
  EXPECT_GT(port_->Pending(), 0u);
  clock_.SleepMs(1);
  ReadNow();
  EXPECT_EQ(port_->Pending(), 0u);

  port_->Write(Block(60));
  clock_.SleepMs(1000);
  // At 1000 ms the echo has been running for 1000 − 590.6 = 409.4 ms at about 1745 bytes/s, so
  // roughly 714 bytes are in.
  const int early = ReadNow();
  EXPECT_GT(early, 700);
  EXPECT_LT(early, 720);
  clock_.SleepMs(181);
  EXPECT_EQ(early + ReadNow(), 1030);
  clock_.SleepMs(1);
  EXPECT_EQ(ReadNow(), 1);
}

TEST_F(MemoryPortTest, HeldBackPartArrivesAfterItsDelay) {
  // The 15-byte identify answer is split after 9 bytes; the other 6 arrive 500 ms after the first
  // part.
  Use({.partialAnswerCommand = 0x35, .partialAnswerBytes = 9}, {.heldBackDelayMs = 500});
  port_->Write(kIdentify);
  clock_.SleepMs(100);
  EXPECT_EQ(ReadNow(), 9);
  clock_.SleepMs(399);
  EXPECT_EQ(ReadNow(), 0);
  clock_.SleepMs(1);
  EXPECT_EQ(ReadNow(), 6);
}

TEST_F(MemoryPortTest, PulledCableFailsEverythingAfterwards) {
  Use({.pullCableBlock = 59});
  EXPECT_EQ(port_->Write(Block(60)), 1031);
  EXPECT_EQ(ReadNow(), 1031);
  // Block 59 pulls the cable: its write still succeeds, and from then on reads, writes, Discard
  // and OutputQueued all fail.
  EXPECT_EQ(port_->Write(Block(59)), 1031);
  EXPECT_LT(ReadNow(), 0);
  EXPECT_LT(port_->Write(kBreak), 0);
  EXPECT_FALSE(port_->Discard(1));
  EXPECT_LT(port_->OutputQueued(), 0);
}

TEST_F(MemoryPortTest, DiscardDropsOnlyWhatHasArrived) {
  Use({.partialAnswerCommand = 0x35, .partialAnswerBytes = 9}, {.heldBackDelayMs = 500});
  port_->Write(kIdentify);
  // Discard(1) drops the 9 bytes already delivered; the 6 still held back stay pending and arrive
  // on time.
  EXPECT_TRUE(port_->Discard(1));
  EXPECT_EQ(port_->Pending(), 6u);
  clock_.SleepMs(500);
  EXPECT_EQ(ReadNow(), 6);
}

}  // namespace
}  // namespace qmd
