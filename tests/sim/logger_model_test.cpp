/*
 * Tests the simulated logger: byte-exact answers to request frames, block writes landing in flash
 * and echoed, recording mode, the transcript of commands and breaks, recovery from noise, and how
 * each fault option shows in the answer. A frame is 0x01, command, status, a 16-bit little-endian
 * length, the data, then a 16-bit little-endian sum of all bytes before it. For kIdentify that sum
 * is 0x01 + 0x35 = 0x36, and a NAK answer uses status 0x15.
 */
#include "sim/logger_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace qmd {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kBlockBytes = 1024;

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// Feeds the input at time atMs and returns only what the model sent back for it.
Bytes Answer(LoggerModel& model, const Bytes& input, std::uint64_t atMs = 0) {
  Bytes out;
  model.Receive(input, out, atMs);
  return out;
}

// Bytes step by 7 from the seed, wrapping at 256, so blocks with different seeds differ.
Bytes BlockData(std::uint8_t seed) {
  Bytes data(kBlockBytes);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(seed + i * 7);
  return data;
}

Bytes BlockFrame(std::uint8_t block, const Bytes& data) { return MakeFrame(0xC5, block, data); }

// Block 1 is at (1 + 35) * 1024 = 0x9000 and block 60 at 95 * 1024 = 0x17C00, as checked below.
std::size_t BlockOffset(int block) { return static_cast<std::size_t>(block + 35) * kBlockBytes; }

const Bytes kIdentify = {0x01, 0x35, 0x00, 0x00, 0x00, 0x36, 0x00};
const Bytes kCheckMode = {0x01, 0x70, 0x00, 0x00, 0x00, 0x71, 0x00};
const Bytes kStopRec = {0x01, 0x32, 0x00, 0x00, 0x00, 0x33, 0x00};
const Bytes kErase = {0x01, 0xC5, 0x00, 0x00, 0x00, 0xC6, 0x00};
// Status 0x06, length 8, eight data bytes; 0x01 + 0x35 + 0x06 + 0x08 + 0x67 + 0x04 + 0x01 = 0xB0.
const Bytes kIdentityAnswer = {0x01, 0x35, 0x06, 0x08, 0x00, 0x67, 0x04, 0x01,
                               0x00, 0x00, 0x00, 0x00, 0x00, 0xB0, 0x00};
const Bytes kCheckModeAck = {0x01, 0x70, 0x06, 0x00, 0x00, 0x77, 0x00};

struct ExchangeRow {
  std::string name;
  Bytes request;
  Bytes answer;
};

class LoggerExchange : public testing::TestWithParam<ExchangeRow> {};

TEST_P(LoggerExchange, AnswersByteForByte) {
  LoggerModel model;
  EXPECT_EQ(Answer(model, GetParam().request), GetParam().answer);
}

// NAK checksums follow the same sum, e.g. 0x01 + 0x35 + 0x15 = 0x4B. The over-cap length 0x0401 is
// 1025, one more than a block, so the frame is dropped unanswered.
INSTANTIATE_TEST_SUITE_P(
    Requests, LoggerExchange,
    testing::Values(
        ExchangeRow{"Identify", Concat({{0x00}, kIdentify}), kIdentityAnswer},
        ExchangeRow{"CheckMode", kCheckMode, kCheckModeAck},
        ExchangeRow{"OtherMode", {0x01, 0x71, 0x00, 0x00, 0x00, 0x72, 0x00},
                    {0x01, 0x71, 0x06, 0x00, 0x00, 0x78, 0x00}},
        ExchangeRow{"StopRecording", kStopRec, {0x01, 0x32, 0x06, 0x00, 0x00, 0x39, 0x00}},
        ExchangeRow{"EraseIsNotAnswered", Concat({{0x00}, kErase}), {}},
        ExchangeRow{"BreakAloneIsNotAnswered", {0x00, 0x00}, {}},
        ExchangeRow{"BadChecksumGetsNak", {0x01, 0x35, 0x00, 0x00, 0x00, 0x37, 0x00},
                    {0x01, 0x35, 0x15, 0x00, 0x00, 0x4B, 0x00}},
        ExchangeRow{"UnknownCommandGetsNak", {0x01, 0x40, 0x00, 0x00, 0x00, 0x41, 0x00},
                    {0x01, 0x40, 0x15, 0x00, 0x00, 0x56, 0x00}},
        ExchangeRow{"DataOnIdentifyGetsNak", {0x01, 0x35, 0x00, 0x01, 0x00, 0xAA, 0xE1, 0x00},
                    {0x01, 0x35, 0x15, 0x00, 0x00, 0x4B, 0x00}},
        // Noise, then a start byte whose length (0xFFFF) cannot be a frame.
        ExchangeRow{"ResyncAfterGarbage",
                    Concat({{0xAA, 0x55, 0x01, 0x70, 0x00, 0xFF, 0xFF}, kCheckMode}),
                    kCheckModeAck},
        ExchangeRow{"LengthOverCapIsGarbage", {0x01, 0xC5, 0x01, 0x01, 0x04}, {}},
        ExchangeRow{"BlockOutsideFirmwareAreaGetsNak",
                    BlockFrame(61, Bytes(kBlockBytes, 0x11)),
                    {0x01, 0xC5, 0x15, 0x00, 0x00, 0xDB, 0x00}}),
    [](const testing::TestParamInfo<ExchangeRow>& info) { return info.param.name; });

// Feeding one byte per call gives one answer, so partial-frame state carries over between Receive
// calls.
TEST(LoggerModel, FrameSplitIntoSingleBytesIsAnsweredOnce) {
  LoggerModel model;
  Bytes out;
  for (std::uint8_t b : Concat({{0x00}, kIdentify})) model.Receive({&b, 1}, out);
  EXPECT_EQ(out, kIdentityAnswer);
}

TEST(LoggerModel, BlockWriteStoresAtItsOffsetAndEchoes) {
  LoggerModel model;
  Answer(model, kErase);
  // Block 60 and block 1 are the highest and lowest blocks the write path is tested with.
  for (std::uint8_t block : {std::uint8_t{60}, std::uint8_t{1}}) {
    const Bytes data = BlockData(block);
    const Bytes request = BlockFrame(block, data);
    const Bytes echo = Answer(model, Concat({{0x00}, request}));

    // 1031 = 5 header bytes + 1024 data + 2 checksum; the echo carries status 0x06 and length
    // 0x0400.
    ASSERT_EQ(echo.size(), 1031u) << int(block);
    EXPECT_EQ(Bytes(echo.begin(), echo.begin() + 5), (Bytes{0x01, 0xC5, 0x06, 0x00, 0x04}));
    EXPECT_TRUE(std::equal(data.begin(), data.end(), echo.begin() + 5));
    std::uint16_t sum = 0;
    // The checksum is the sum of the first 1029 bytes modulo 65536.
    for (std::size_t i = 0; i < 1029; ++i) sum = static_cast<std::uint16_t>(sum + echo[i]);
    EXPECT_EQ(echo[1029] | (echo[1030] << 8), sum);

    const auto stored = model.Flash().subspan(BlockOffset(block), kBlockBytes);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), stored.begin())) << int(block);
  }
  EXPECT_EQ(BlockOffset(1), 0x9000u);
  EXPECT_EQ(BlockOffset(60), 0x17C00u);
  // Nothing outside the two blocks was touched.
  Bytes rest(model.Flash().begin(), model.Flash().end());
  // After blanking both written blocks, every remaining byte must still hold the erased value
  // 0xFF.
  std::fill_n(rest.begin() + BlockOffset(1), kBlockBytes, 0xFF);
  std::fill_n(rest.begin() + BlockOffset(60), kBlockBytes, 0xFF);
  EXPECT_TRUE(std::all_of(rest.begin(), rest.end(), [](auto b) { return b == 0xFF; }));

  Answer(model, kErase);
  EXPECT_TRUE(std::all_of(model.Flash().begin(), model.Flash().end(), [](auto b) { return b == 0xFF; }));
}

TEST(LoggerModel, RecordingRefusesCheckModeUntilStopped) {
  LoggerModel model(LoggerOptions{.recording = true});
  // Status 0x09 while recording; checksum 0x01 + 0x70 + 0x09 = 0x7A.
  EXPECT_EQ(Answer(model, kCheckMode), (Bytes{0x01, 0x70, 0x09, 0x00, 0x00, 0x7A, 0x00}));
  EXPECT_FALSE(model.InCheckMode());
  Answer(model, kStopRec);
  EXPECT_FALSE(model.Recording());
  EXPECT_EQ(Answer(model, kCheckMode), kCheckModeAck);
  EXPECT_TRUE(model.InCheckMode());
}

TEST(LoggerModel, TranscriptKeepsOrderAndBatchTimes) {
  LoggerModel model;
  Answer(model, {0x00}, 0);
  Answer(model, kIdentify, 100);
  Answer(model, {0x00}, 200);
  Answer(model, kErase, 300);
  Answer(model, {0x00}, 1300);
  Answer(model, BlockFrame(60, BlockData(1)), 1400);
  Answer(model, {0x00}, 2600);
  Answer(model, BlockFrame(59, BlockData(2)), 2700);
  // Only bytes 0x01, 0x35 and the zero length matter here; a zero checksum cannot match 0x36.
  Answer(model, {0x01, 0x35, 0x00, 0x00, 0x00, 0x00, 0x00}, 2800);  // bad checksum

  EXPECT_EQ(model.Commands(), (Bytes{0x35, 0xC5, 0xC5, 0xC5}));
  EXPECT_EQ(model.Blocks(), (std::vector<int>{60, 59}));
  EXPECT_EQ(model.BreakCount(), 4);
  const auto& events = model.Transcript();
  // Four breaks, four accepted commands (identify, erase and two block writes, all three writes as
  // 0xC5) and one bad-checksum event give nine.
  ASSERT_EQ(events.size(), 9u);
  // Checks each break is followed by its command 100 ms later; the gaps between pairs are not
  // checked.
  for (std::size_t i = 0; i + 1 < 8; i += 2) {
    EXPECT_EQ(events[i].kind, LoggerEvent::Kind::Break);
    EXPECT_EQ(events[i + 1].atMs - events[i].atMs, 100u) << i;
  }
  EXPECT_EQ(events[8].kind, LoggerEvent::Kind::BadChecksum);
}

// Whatever arrives, the model neither crashes nor stays lost: a run of break
// bytes longer than any frame brings it back to hunting for a start byte.
TEST(LoggerModel, RandomBytesNeverStopIt) {
  // A fixed seed makes every run see the same noise.
  std::mt19937 random(318);
  for (int round = 0; round < 20; ++round) {
    LoggerModel model;
    Bytes answer;
    for (int chunk = 0; chunk < 200; ++chunk) {
      Bytes noise(random() % 64);
      // About one byte in six is the start byte 0x01, so the parser keeps starting frames with
      // random lengths; chunks hold 0 to 63 bytes.
      for (auto& b : noise) b = static_cast<std::uint8_t>(random() % 6 == 0 ? 0x01 : random());
      model.Receive(noise, answer);
      answer.clear();
    }
    // 1100 break bytes outrun the longest frame, 1031 bytes; earlier answer bytes may come from
    // noise frames, so only the tail is compared.
    model.Receive(Concat({Bytes(1100, 0x00), kIdentify}), answer);
    ASSERT_GE(answer.size(), kIdentityAnswer.size());
    EXPECT_TRUE(std::equal(kIdentityAnswer.begin(), kIdentityAnswer.end(),
                           answer.end() - static_cast<long>(kIdentityAnswer.size())))
        << "round " << round;
  }
}

struct FaultRow {
  std::string name;
  LoggerOptions options;
  Bytes request;
  std::function<void(LoggerModel&, const Bytes&)> check;
};

class LoggerFault : public testing::TestWithParam<FaultRow> {};

TEST_P(LoggerFault, ShowsInTheAnswer) {
  LoggerModel model(GetParam().options);
  // Erases first so flash starts at 0xFF before any block write.
  Answer(model, kErase);
  GetParam().check(model, Answer(model, GetParam().request));
}

const Bytes kBlock60 = BlockFrame(60, BlockData(60));

INSTANTIATE_TEST_SUITE_P(
    Options, LoggerFault,
    testing::Values(
        FaultRow{"RefusedWithNak", {.refuseCommand = 0x70}, kCheckMode,
                 [](LoggerModel&, const Bytes& a) {
                   // 0x01 + 0x70 + 0x15 = 0x86.
                   EXPECT_EQ(a, (Bytes{0x01, 0x70, 0x15, 0x00, 0x00, 0x86, 0x00}));
                 }},
        FaultRow{"RefusedWithOtherStatus", {.refuseCommand = 0x35, .refuseStatus = 0x42}, kIdentify,
                 [](LoggerModel&, const Bytes& a) {
                   // The chosen status replaces NAK: 0x01 + 0x35 + 0x42 = 0x78.
                   EXPECT_EQ(a, (Bytes{0x01, 0x35, 0x42, 0x00, 0x00, 0x78, 0x00}));
                 }},
        FaultRow{"RefusedBlockGetsSevenByteNak", {.refuseCommand = 0xC5}, kBlock60,
                 [](LoggerModel& m, const Bytes& a) {
                   EXPECT_EQ(a, (Bytes{0x01, 0xC5, 0x15, 0x00, 0x00, 0xDB, 0x00}));
                   // The refused block leaves its flash erased.
                   EXPECT_EQ(m.Flash()[BlockOffset(60)], 0xFF);
                 }},
        FaultRow{"OtherModelCode", {.modelCode = {0x04, 0x67}}, kIdentify,
                 [](LoggerModel&, const Bytes& a) {
                   // The model code fills the first two data bytes, in the order given.
                   ASSERT_EQ(a.size(), 15u);
                   EXPECT_EQ(a[2], 0x06);
                   EXPECT_EQ(a[5], 0x04);
                   EXPECT_EQ(a[6], 0x67);
                 }},
        FaultRow{"BadEchoDiffersInOneDataByte", {.badEchoBlock = 60}, kBlock60,
                 [](LoggerModel&, const Bytes& a) {
                   // The altered echo still carries a correct checksum, so only comparing the data
                   // catches the one changed byte.
                   ASSERT_EQ(a.size(), 1031u);
                   std::uint16_t sum = 0;
                   for (std::size_t i = 0; i < 1029; ++i) sum = static_cast<std::uint16_t>(sum + a[i]);
                   EXPECT_EQ(a[1029] | (a[1030] << 8), sum);
                   int differences = 0;
                   for (std::size_t i = 5; i < 1029; ++i) differences += a[i] != kBlock60[i];
                   EXPECT_EQ(differences, 1);
                 }},
        FaultRow{"BadEchoOnlyForItsBlock", {.badEchoBlock = 59}, kBlock60,
                 [](LoggerModel&, const Bytes& a) {
                   // A fault set for block 59 leaves the echo of block 60 exact.
                   EXPECT_TRUE(std::equal(a.begin() + 5, a.begin() + 1029, kBlock60.begin() + 5));
                 }},
        FaultRow{"NoEcho", {.noEchoBlock = 60}, kBlock60,
                 [](LoggerModel&, const Bytes& a) { EXPECT_TRUE(a.empty()); }},
        FaultRow{"ShortEcho", {.shortEchoBlock = 60}, kBlock60,
                 [](LoggerModel&, const Bytes& a) { EXPECT_EQ(a.size(), 1000u); }},
        FaultRow{"PulledCable", {.pullCableBlock = 60}, kBlock60,
                 [](LoggerModel& m, const Bytes& a) {
                   // After the cut, later requests get no answer either.
                   EXPECT_TRUE(a.empty());
                   EXPECT_TRUE(m.LineCut());
                   EXPECT_TRUE(Answer(m, kIdentify).empty());
                 }},
        FaultRow{"StrayByteBeforeFirstAnswerOnly", {.strayByte = true}, kIdentify,
                 [](LoggerModel& m, const Bytes& a) {
                   // 16 = one stray byte + 15; only the first answer gets it.
                   ASSERT_EQ(a.size(), 16u);
                   EXPECT_TRUE(std::equal(kIdentityAnswer.begin(), kIdentityAnswer.end(), a.begin() + 1));
                   EXPECT_EQ(Answer(m, kIdentify), kIdentityAnswer);
                 }},
        FaultRow{"PartialAnswer", {.partialAnswerCommand = 0x35, .partialAnswerBytes = 9}, kIdentify,
                 [](LoggerModel& m, const Bytes& a) {
                   Bytes rest;
                   // Only 9 bytes come out; the rest is held back until TakeHeldBack, which
                   // returns false once drained.
                   EXPECT_EQ(a.size(), 9u);
                   EXPECT_TRUE(m.TakeHeldBack(rest));
                   EXPECT_EQ(Concat({a, rest}), kIdentityAnswer);
                   EXPECT_FALSE(m.TakeHeldBack(rest));
                 }}),
    [](const testing::TestParamInfo<FaultRow>& info) { return info.param.name; });

}  // namespace
}  // namespace qmd
