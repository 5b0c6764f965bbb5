// The portable transport operations over a scripted PortDevice and a manual clock.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "link/serial_port.h"

namespace qmd {
namespace {

// Each Read is one poll: it first receives the bytes scripted for that poll
// (a negative entry makes the read fail), then hands over what it can.
// Bytes count up from 0 so that the gathered order can be checked.
class ScriptedDevice final : public PortDevice {
 public:
  explicit ScriptedDevice(std::vector<int> arrivals = {}) : arrivals_(std::move(arrivals)) {}

  int Write(std::span<const std::uint8_t> data) override {
    events.push_back("write");
    written.assign(data.begin(), data.end());
    return writeResult.value_or(static_cast<int>(data.size()));
  }
  int Read(std::span<std::uint8_t> buffer) override {
    // Reads past the end of the script bring nothing new. Every call is counted, failing ones
    // included.
    const int arriving = reads < arrivals_.size() ? arrivals_[reads] : 0;
    ++reads;
    // A failing read neither adds pending bytes nor hands any over.
    if (arriving < 0) return -1;
    pending_ += arriving;
    int handed = 0;
    // At most the buffer's size is handed over, and the rest stays pending for later reads. For
    // example, {10, 100} with 16 wanted hands 10 on the first read, then the remaining 6.
    for (; handed < pending_ && handed < static_cast<int>(buffer.size()); ++handed) {
      buffer[handed] = static_cast<std::uint8_t>(next_++);
    }
    pending_ -= handed;
    return handed;
  }
  bool Discard(int which) override {
    // Each selector is recorded, and discardWorks decides the answer.
    discards.push_back(which);
    return discardWorks;
  }
  int OutputQueued() override {
    // The "queue" event shows that the output queue is checked between the dispatch and the write.
    events.push_back("queue");
    return outputQueued;
  }

  std::size_t reads = 0;
  std::vector<std::string> events;
  std::vector<std::uint8_t> written;
  std::vector<int> discards;
  std::optional<int> writeResult;
  bool discardWorks = true;
  int outputQueued = 0;

 private:
  std::vector<int> arrivals_;
  int pending_ = 0;
  unsigned next_ = 0;
};

struct Harness {
  explicit Harness(std::vector<int> arrivals = {}) {
    // The port owns the device, and the raw pointer is kept only so the test can inspect it while
    // the port lives.
    auto owned = std::make_unique<ScriptedDevice>(std::move(arrivals));
    device = owned.get();
    LinkServices services;
    services.clock = &clock;
    // The hook counts dispatches and logs them next to the device's events, so their order is
    // visible.
    services.dispatchPendingEvents = [this] {
      ++dispatches;
      device->events.push_back("dispatch");
    };
    port = SerialPort(std::move(owned), services);
  }
  ManualClock clock;
  ScriptedDevice* device = nullptr;
  int dispatches = 0;
  SerialPort port;
};

std::vector<int> Spread(int bytes, int polls) {
  std::vector<int> arrivals;
  // The parts sum to exactly `bytes`. Spread(1031, 60) gives 17 or 18 per poll, and Spread(1000,
  // 10) gives 100 each.
  for (int i = 0; i < polls; ++i) arrivals.push_back(bytes * (i + 1) / polls - bytes * i / polls);
  return arrivals;
}

std::vector<int> Concat(std::vector<int> a, const std::vector<int>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct TimedReadCase {
  std::string name;
  std::uint32_t timeoutMs;
  std::uint32_t wanted;
  std::uint32_t pollMs;
  std::vector<int> arrivals;
  int expected;
  std::size_t polls;
};

class TimedRead : public testing::TestWithParam<TimedReadCase> {};

TEST_P(TimedRead, CountsOnlySilentPollsAgainstTheTimeout) {
  const TimedReadCase& c = GetParam();
  Harness h(c.arrivals);
  std::vector<std::uint8_t> buffer(c.wanted);

  const int result = Comm_ReadTimed(h.port, c.timeoutMs, buffer, c.pollMs);

  EXPECT_EQ(result, c.expected);
  EXPECT_EQ(h.device->reads, c.polls);
  // Every poll advances the manual clock by pollMs. For Silent, 40 polls of 100 ms reach the 4000
  // ms limit.
  EXPECT_EQ(h.clock.NowMs(), c.polls * c.pollMs);
  for (int i = 0; i < result; ++i) ASSERT_EQ(buffer[i], static_cast<std::uint8_t>(i)) << i;
}

// ThousandThenNothing takes 10 polls with data and then 40 silent ones, 50 in all.
// SilenceIsCumulative has 39 silent polls, 5 bytes, then one more silent poll to reach 4000 ms, 41
// in all. FailuresBetweenData reaches 300 ms of silence on the 5th poll and never reads the last 3
// bytes. A timeout of 250 needs 3 polls, and a timeout of 0 still polls once.
INSTANTIATE_TEST_SUITE_P(
    Polls, TimedRead,
    testing::Values(
        TimedReadCase{"Silent", 4000, 1031, 100, {}, 0, 40},
        TimedReadCase{"SpreadOverSixtyPolls", 4000, 1031, 100, Spread(1031, 60), 1031, 60},
        TimedReadCase{"ThousandThenNothing", 4000, 1031, 100, Spread(1000, 10), 1000, 50},
        // Silence before the data still counts: the elapsed time is never reset.
        TimedReadCase{"SilenceIsCumulative", 4000, 1031, 100,
                      Concat(std::vector<int>(39, 0), {5}), 5, 41},
        TimedReadCase{"FailingReadsAreSilent", 4000, 1031, 100, std::vector<int>(60, -1), 0, 40},
        TimedReadCase{"FailuresBetweenData", 300, 10, 100, {4, -1, 3, -1, 0, 3}, 7, 5},
        TimedReadCase{"TimeoutZeroPollsOnce", 0, 16, 100, {7}, 7, 1},
        TimedReadCase{"TimeoutZeroSilent", 0, 16, 100, {}, 0, 1},
        TimedReadCase{"MoreArrivedThanWanted", 4000, 16, 100, {10, 100}, 16, 2},
        TimedReadCase{"TimeoutNotAMultiple", 250, 8, 100, {}, 0, 3}),
    [](const auto& info) { return info.param.name; });

TEST(Transport, WriteDispatchesPendingEventsBeforeEachWrite) {
  Harness h;
  const std::array<std::uint8_t, 1> zero{0x00};

  EXPECT_EQ(Comm_Write(h.port, zero), 1);
  EXPECT_EQ(Comm_Write(h.port, zero), 1);

  EXPECT_EQ(h.dispatches, 2);
  // Each write first dispatches, then checks the output queue, and only then writes.
  EXPECT_EQ(h.device->events,
            (std::vector<std::string>{"dispatch", "queue", "write", "dispatch", "queue", "write"}));
  EXPECT_EQ(h.device->written, std::vector<std::uint8_t>{0x00});
}

TEST(Transport, WriteWaitsForTheOutputQueueButNeverForEver) {
  struct Row {
    int queued;
    bool waits;
  };
  // A queue of 0 or a negative queue lets the write go at once. For 5 queued bytes, the write
  // waits between 1000 and 1100 ms on the clock, dispatching meanwhile, and then writes anyway.
  for (const Row row : {Row{0, false}, Row{-1, false}, Row{5, true}}) {
    SCOPED_TRACE(row.queued);
    Harness h;
    h.device->outputQueued = row.queued;
    const std::array<std::uint8_t, 3> frame{0x02, 0x00, 0x10};

    EXPECT_EQ(Comm_Write(h.port, frame), 3);

    EXPECT_EQ(h.device->events.back(), "write");
    if (row.waits) {
      EXPECT_GE(h.clock.NowMs(), 1000u);
      EXPECT_LT(h.clock.NowMs(), 1100u);
      EXPECT_GT(h.dispatches, 1);
    } else {
      EXPECT_EQ(h.clock.NowMs(), 0u);
      EXPECT_EQ(h.dispatches, 1);
    }
  }
}

TEST(Transport, DeviceFailuresBecomeTransportCodes) {
  Harness h({-1});
  // A write result of -1 and the scripted -1 read become kCommWriteFailed and kCommReadFailed.
  h.device->writeResult = -1;
  std::array<std::uint8_t, 4> buffer{};
  EXPECT_EQ(Comm_Write(h.port, buffer), kCommWriteFailed);
  EXPECT_EQ(Comm_Read(h.port, buffer), kCommReadFailed);

  h.device->writeResult = 2;  // the write time-out ran out: no failure
  EXPECT_EQ(Comm_Write(h.port, buffer), 2);
}

TEST(Transport, PurgeDiscardsOnlyTransmitOrReceive) {
  Harness h;
  EXPECT_NE(Comm_Purge(h.port, 0), 0);
  EXPECT_NE(Comm_Purge(h.port, 1), 0);
  // Other selectors are returned unchanged and never reach the device.
  for (int other : {2, -1, 7}) EXPECT_EQ(Comm_Purge(h.port, other), other);
  EXPECT_EQ(h.device->discards, (std::vector<int>{0, 1}));

  h.device->discardWorks = false;
  // A discard that the device refuses makes the purge return 0.
  EXPECT_EQ(Comm_Purge(h.port, 1), 0);
}

TEST(Transport, CloseDiscardsTransmitThenReceiveAndLeavesNoPort) {
  // The device dies with the port, so it reports into a log the test owns.
  struct Spy final : PortDevice {
    explicit Spy(std::vector<int>& log) : log_(log) {}
    int Write(std::span<const std::uint8_t>) override { return 0; }
    int Read(std::span<std::uint8_t>) override { return 0; }
    bool Discard(int which) override {
      log_.push_back(which);
      return true;
    }
    int OutputQueued() override { return 0; }
    std::vector<int>& log_;
  };
  std::vector<int> discards;
  // The Spy's log is a reference to the test's vector, so it stays readable after the close
  // destroys the device.
  SerialPort port(std::make_unique<Spy>(discards), LinkServices{});

  Comm_Close(port);

  EXPECT_EQ(discards, (std::vector<int>{0, 1}));
  EXPECT_FALSE(port.IsOpen());
  Comm_Close(port);  // closing the no-port value is harmless
  EXPECT_EQ(discards.size(), 2u);
}

TEST(Transport, TheNoPortValueFailsEveryOperation) {
  SerialPort none;
  std::array<std::uint8_t, 4> buffer{};
  int dispatches = 0;
  ManualClock clock;
  LinkServices services{&clock, [&] { ++dispatches; }};
  SerialPort noneWithServices(nullptr, services);

  // With no device, purging 0 or 1 gives 0, the same as a refused discard.
  EXPECT_EQ(Comm_Purge(none, 0), 0);
  EXPECT_EQ(Comm_Purge(none, 1), 0);
  EXPECT_EQ(Comm_Purge(none, 2), 2);
  EXPECT_EQ(Comm_Read(none, buffer), kCommReadFailed);
  EXPECT_EQ(Comm_Write(none, buffer), kCommWriteFailed);
  // Even with no device, the timed read waits out its whole timeout on the clock, 300 ms here,
  // before returning 0.
  EXPECT_EQ(Comm_ReadTimed(noneWithServices, 300, buffer, 100), 0);
  EXPECT_EQ(clock.NowMs(), 300u);
}

}  // namespace
}  // namespace qmd
