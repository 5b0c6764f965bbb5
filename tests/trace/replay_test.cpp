// A trace turned into requests and answers, and the in-memory recorded
// logger that holds the host to them.

#include <gtest/gtest.h>

#include <sstream>

#include "trace/replay_port.h"
#include "trace/replay_script.h"

namespace qmd::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Prefixes a version-1 header, so each test lists only its records.
Trace Parse(const std::string& records) {
  std::istringstream in("{\"format\":\"qmd318-trace\",\"version\":1}\n" + records);
  Trace trace;
  std::string error;
  EXPECT_TRUE(ParseTrace(in, trace, error)) << error;
  return trace;
}

// 1031 bytes: the 5-byte header for this block, data byte i as i * 7 kept to 8 bits, then two zero
// checksum bytes.
Bytes BlockFrame(std::uint8_t block) {
  Bytes frame = {0x01, 0xC5, block, 0x00, 0x04};
  for (int i = 0; i < 1024; ++i) frame.push_back(static_cast<std::uint8_t>(i * 7));
  frame.push_back(0);  // the checksum does not matter here
  frame.push_back(0);
  return frame;
}

std::string Hex(const Bytes& bytes) {
  std::string text;
  char two[3];
  for (const auto b : bytes) {
    // A buffer of three holds the two lowercase digits and the terminating NUL, matching the
    // trace's "d" field.
    std::snprintf(two, sizeof two, "%02x", b);
    text += two;
  }
  return text;
}

TEST(ReplayScript, AnswerPartsArriveHalfwayBeforeTheReadThatBroughtThem) {
  const Trace trace = Parse(
      "{\"t\":0,\"op\":\"find\",\"r\":4}\n"
      "{\"t\":1,\"op\":\"open\",\"port\":4,\"r\":0}\n"
      "{\"t\":2,\"op\":\"read\",\"max\":16,\"d\":\"ff\",\"r\":1}\n"  // before any request: dropped
      "{\"t\":100,\"op\":\"write\",\"d\":\"01350000003600\",\"r\":7}\n"
      "{\"t\":200,\"op\":\"read\",\"max\":16,\"d\":\"0135\",\"r\":2}\n"
      "{\"t\":300,\"op\":\"read\",\"max\":14,\"d\":\"\",\"r\":0}\n"
      "{\"t\":400,\"op\":\"read\",\"max\":14,\"d\":\"06\",\"r\":1}\n"
      "{\"t\":500,\"op\":\"write\",\"d\":\"00\",\"r\":-1}\n"
      "{\"t\":600,\"op\":\"read\",\"max\":16,\"d\":\"\",\"r\":-5}\n"
      "{\"t\":700,\"op\":\"read\",\"max\":16,\"d\":\"\",\"r\":-5}\n");
  const ReplayScript script = BuildReplayScript(trace);
  EXPECT_EQ(script.findResult, 4);
  EXPECT_EQ(script.openResult, 0);
  ASSERT_EQ(script.requests.size(), 2u);
  const ReplayRequest& identify = script.requests[0];
  EXPECT_EQ(identify.number, 1u);
  ASSERT_EQ(identify.answer.size(), 2u);
  // The answer part is due halfway between the request written at 100 and the read at 200 that
  // brought it: 150, or 50 ms after the request.
  EXPECT_EQ(identify.answer[0].afterMs, 50u);
  EXPECT_EQ(identify.answer[0].bytes, (Bytes{0x01, 0x35}));
  // The empty read at 300 adds no part. The 06 read at 400 is placed halfway between 300 and 400:
  // 350, or 250 ms after the request.
  EXPECT_EQ(identify.answer[1].afterMs, 250u);
  EXPECT_FALSE(identify.lineDeadAfterMs);
  const ReplayRequest& failed = script.requests[1];
  // The break byte's write was recorded as failing (r -1), and OnTheLine is empty for it.
  EXPECT_TRUE(failed.OnTheLine().empty());
  // The first failing read was at 600, 100 ms after the request written at 500.
  EXPECT_EQ(failed.lineDeadAfterMs, 100u);
}

TEST(ReplayPort, AnswersAsRecordedAndStopsAtTheFirstRequestThatDiffers) {
  const Bytes block60 = BlockFrame(60);
  const Trace trace = Parse(
      "{\"t\":0,\"op\":\"find\",\"r\":1}\n"
      "{\"t\":0,\"op\":\"open\",\"port\":1,\"r\":0}\n"
      "{\"t\":10,\"op\":\"write\",\"d\":\"00\",\"r\":1}\n"
      "{\"t\":110,\"op\":\"write\",\"d\":\"" + Hex(block60) + "\",\"r\":1031}\n"
      "{\"t\":1210,\"op\":\"read\",\"max\":1031,\"d\":\"0102\",\"r\":2}\n");
  const ReplayScript script = BuildReplayScript(trace);
  ManualClock clock;
  ReplayProgress progress;
  ReplayPortAccess access(script, LinkServices{&clock, {}}, progress);
  ASSERT_EQ(access.FindDevicePort(), 1);
  SerialPort port;
  ASSERT_EQ(access.OpenDevicePort(1, port), kCommOk);

  std::array<std::uint8_t, 16> buffer{};
  EXPECT_EQ(Comm_Write(port, Bytes{0x00}), 1);
  EXPECT_EQ(Comm_Write(port, block60), 1031);
  // The answer is due halfway between the block write at 110 and the read at 1210, so 550 ms after
  // the request on the replay's clock. At 549 nothing has arrived yet.
  clock.Advance(549);
  EXPECT_EQ(Comm_Read(port, buffer), 0);  // not yet there
  clock.Advance(1);
  EXPECT_EQ(Comm_Read(port, buffer), 2);
  EXPECT_EQ(progress.requestsMatched, 2u);
  EXPECT_EQ(progress.mismatch, "");

  // Played again with one data byte changed: the second request is the one.
  ReplayProgress again;
  ReplayPortAccess access2(script, LinkServices{&clock, {}}, again);
  SerialPort port2;
  access2.OpenDevicePort(1, port2);
  Bytes changed = block60;
  // Frame byte 517 is data byte 512 of block 60, at image offset 0x17C00 + 0x200 = 0x17E00. The
  // recorded value 512 * 7 = 3584 keeps 0x00 in its low byte.
  changed[5 + 512] ^= 0x01;
  EXPECT_EQ(Comm_Write(port2, Bytes{0x00}), 1);
  EXPECT_EQ(Comm_Write(port2, changed), kCommWriteFailed);
  EXPECT_EQ(again.mismatch,
            "request 2 (command 0xc5, block 60) differs at byte 517 (data byte 512, image offset "
            "0x17e00): recorded 0x00, received 0x01");
  // After a mismatch every write and read fails, even a correct one, and requestsMatched stays at
  // the one request that did match.
  EXPECT_EQ(Comm_Write(port2, block60), kCommWriteFailed);  // the line stays dead
  EXPECT_EQ(Comm_Read(port2, buffer), kCommReadFailed);
  EXPECT_EQ(again.requestsMatched, 1u);
}

TEST(ReplayPort, ReportsRequestsBeyondTheTraceAndShortOnes) {
  const ReplayScript script = BuildReplayScript(Parse(
      "{\"t\":0,\"op\":\"open\",\"port\":1,\"r\":0}\n"
      "{\"t\":10,\"op\":\"write\",\"d\":\"01700000007100\",\"r\":7}\n"));
  const struct {
    std::vector<Bytes> writes;
    std::string report;
  } cases[] = {
      {{{0x01, 0x70, 0x00, 0x00, 0x00, 0x71, 0x00}, {0x00}},
       "request 2 (break byte) is beyond the end of the trace"},
      {{{0x01, 0x70, 0x00}},
       "request 1 (command 0x70) differs at byte 3: recorded 0x00, received nothing"},
      {{{0x01, 0x71, 0x00, 0x00, 0x00, 0x72, 0x00}},
       "request 1 (command 0x70) differs at byte 1: recorded 0x70, received 0x71"},
  };
  for (const auto& c : cases) {
    ManualClock clock;
    ReplayProgress progress;
    ReplayPortAccess access(script, LinkServices{&clock, {}}, progress);
    SerialPort port;
    access.OpenDevicePort(1, port);
    // The write results are ignored; only the mismatch report is checked.
    for (const Bytes& w : c.writes) Comm_Write(port, w);
    // A request is named by its recorded command, even when the received command byte differs. A
    // short write is reported at its first missing byte.
    EXPECT_EQ(progress.mismatch, c.report);
  }
}

TEST(ReplayPort, ARecordedFailedOpenFailsTheSameWay) {
  const ReplayScript script =
      BuildReplayScript(Parse("{\"t\":0,\"op\":\"open\",\"port\":2,\"r\":-7}\n"));
  ManualClock clock;
  ReplayProgress progress;
  ReplayPortAccess access(script, LinkServices{&clock, {}}, progress);
  SerialPort port;
  // The recorded open result -7 comes back as kCommAccessDenied, and the port stays closed.
  EXPECT_EQ(access.OpenDevicePort(2, port), kCommAccessDenied);
  EXPECT_FALSE(port.IsOpen());
}

}  // namespace
}  // namespace qmd::test
