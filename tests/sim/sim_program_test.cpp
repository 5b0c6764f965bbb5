// qmd318-sim as a host sees it: a terminal device driven with plain POSIX calls.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "link/port_discovery.h"
#include "sim/logger_model.h"
#include "tests/support/child_process.h"
#include "tests/support/scoped_env.h"
#include "tests/support/scratch_dir.h"

namespace qmd {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using test::ReadFile;
using test::ScratchDir;
using namespace std::chrono_literals;

const Bytes kIdentify = {0x01, 0x35, 0x00, 0x00, 0x00, 0x36, 0x00};
const Bytes kCheckMode = {0x01, 0x70, 0x00, 0x00, 0x00, 0x71, 0x00};
const Bytes kErase = {0x01, 0xC5, 0x00, 0x00, 0x00, 0xC6, 0x00};
const Bytes kCheckModeAck = {0x01, 0x70, 0x06, 0x00, 0x00, 0x77, 0x00};

Bytes BlockData(std::uint8_t seed) {
  Bytes data(1024);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(seed * 3 + i);
  return data;
}

// The simulator in a temporary folder of its own; killed if a test leaves it running.
class SimProcess {
 public:
  explicit SimProcess(const std::vector<std::string>& options)
      : link_(MakeLinkFolder(dir_) / "ttyACM6"), child_(Arguments(link_, options)) {}

  // Runs the program to its end: its exit status, or -1 when it does not end in time.
  static int RunToEnd(const std::vector<std::string>& args) { return test::RunChild(args).status; }

  // Ready once the link is made and the terminal's path printed.
  bool WaitForLink() {
    const auto until = std::chrono::steady_clock::now() + 5s;
    if (!child_.WaitForOutput("\n", 5s)) return false;
    for (; std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(10ms)) {
      if (fs::is_symlink(link_)) return true;
    }
    return false;
  }
  void Signal(int signal) { child_.Signal(signal); }
  std::optional<int> WaitForExit(std::chrono::milliseconds limit = 5000ms) {
    return child_.Wait(limit);
  }

  const std::string& out() const { return child_.out(); }
  const fs::path& link() const { return link_; }

 private:
  // Not made here: the simulator makes the folders its link needs.
  static fs::path MakeLinkFolder(const ScratchDir& dir) { return dir.path() / "dev"; }
  static std::vector<std::string> Arguments(const fs::path& link,
                                            const std::vector<std::string>& options) {
    std::vector<std::string> args = {QMD318_SIM_BINARY, "--link", link.string()};
    args.insert(args.end(), options.begin(), options.end());
    return args;
  }

  ScratchDir dir_{"qmd318-sim-test"};
  fs::path link_;
  test::ChildProcess child_;
};

// The host's end: the terminal opened and set raw with plain POSIX calls.
class Host {
 public:
  explicit Host(const fs::path& device) : fd_(::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK)) {
    termios settings{};
    if (fd_ >= 0 && ::tcgetattr(fd_, &settings) == 0) {
      ::cfmakeraw(&settings);
      ::tcsetattr(fd_, TCSANOW, &settings);
    }
  }
  ~Host() { Close(); }
  bool open() const { return fd_ >= 0; }
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

  // Break byte, the logger's 100 ms, then the frame.
  void Send(const Bytes& frame) {
    ASSERT_EQ(::write(fd_, "\0", 1), 1);
    std::this_thread::sleep_for(100ms);
    ASSERT_EQ(::write(fd_, frame.data(), frame.size()), static_cast<ssize_t>(frame.size()));
  }
  // Whatever arrives until `count` bytes are in, or `limit` has passed.
  Bytes Receive(std::size_t count, std::chrono::milliseconds limit = 3000ms) {
    Bytes got;
    const auto until = std::chrono::steady_clock::now() + limit;
    while (got.size() < count && std::chrono::steady_clock::now() < until) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      std::uint8_t buffer[2048];
      const ssize_t n = ::read(fd_, buffer, std::min(sizeof buffer, count - got.size()));
      if (n <= 0) break;
      got.insert(got.end(), buffer, buffer + n);
    }
    return got;
  }

 private:
  int fd_;
};

TEST(SimProgram, FollowsTheProtocolByteForByte) {
  const ScratchDir out("qmd318-sim-out");
  const fs::path flash = out.path() / "flash.bin";
  const fs::path summary = out.path() / "summary.txt";
  SimProcess sim({"--flash-out", flash.string(), "--summary", summary.string()});
  ASSERT_TRUE(sim.WaitForLink());
  EXPECT_EQ(sim.out(), fs::read_symlink(sim.link()).string() + "\n");

  Host host(sim.link());
  ASSERT_TRUE(host.open());
  host.Send(kIdentify);
  const Bytes identity = host.Receive(15);
  ASSERT_EQ(identity.size(), 15u);
  EXPECT_EQ(Bytes(identity.begin(), identity.begin() + 7),
            (Bytes{0x01, 0x35, 0x06, 0x08, 0x00, 0x67, 0x04}));
  host.Send(kCheckMode);
  EXPECT_EQ(host.Receive(7), kCheckModeAck);
  host.Send(kErase);
  EXPECT_TRUE(host.Receive(1, 300ms).empty());

  for (std::uint8_t block : {std::uint8_t{60}, std::uint8_t{1}}) {
    const Bytes frame = MakeFrame(0xC5, block, BlockData(block));
    host.Send(frame);
    const Bytes echo = host.Receive(1031);
    ASSERT_EQ(echo.size(), 1031u) << int(block);
    EXPECT_EQ(echo[2], 0x06);
    EXPECT_TRUE(std::equal(frame.begin() + 5, frame.begin() + 1029, echo.begin() + 5));
  }
  host.Close();

  sim.Signal(SIGTERM);
  EXPECT_EQ(sim.WaitForExit(), 0);
  EXPECT_FALSE(fs::exists(fs::symlink_status(sim.link())));

  const std::string image = ReadFile(flash);
  ASSERT_EQ(image.size(), kFlashSize);
  for (int block : {60, 1}) {
    const Bytes data = BlockData(static_cast<std::uint8_t>(block));
    EXPECT_TRUE(std::equal(data.begin(), data.end(),
                           reinterpret_cast<const std::uint8_t*>(image.data()) + (block + 35) * 1024))
        << block;
  }
  EXPECT_EQ(static_cast<std::uint8_t>(image[0x9000 - 1]), 0xFF);

  std::istringstream lines(ReadFile(summary));
  std::string commands, blocks, gapsLabel;
  std::getline(lines, commands);
  std::getline(lines, blocks);
  EXPECT_EQ(commands, "commands: 35 70 c5 c5 c5");
  EXPECT_EQ(blocks, "blocks: 60 1");
  lines >> gapsLabel >> gapsLabel >> gapsLabel;
  EXPECT_EQ(gapsLabel, "ms:");
  // Each break was followed by its frame: five numbers, none a "-" for a
  // break left alone. Their values are the machine's scheduling as much as
  // the host's pause, so the model's tests check the 100 ms. Nothing else
  // reached the logger: no bad checksum, no stray byte.
  for (int i = 0; i < 5; ++i) {
    int gap = -1;
    ASSERT_TRUE(lines >> gap) << "gap " << i;
  }
  std::string rest;
  std::getline(lines, rest);
  EXPECT_EQ(rest, "");
  std::getline(lines, rest);
  EXPECT_EQ(rest, "bad checksums: 0");
  std::getline(lines, rest);
  EXPECT_EQ(rest, "garbage bytes: 0");
}

// Discovery probes the port (open, close) without a word; only a host that
// has talked ends the simulator with --exit-on-close.
TEST(SimProgram, FoundByDiscoveryAndEndsWhenTheHostCloses) {
  const ScratchDir sysfsDir("qmd318-sim-sys");
  const fs::path sysfs = sysfsDir.path() / "not" / "yet";
  SimProcess sim({"--sysfs", sysfs.string(), "--exit-on-close"});
  ASSERT_TRUE(sim.WaitForLink());

  {
    const test::ScopedEnv sysfsEnv("QMD318_SYSFS", sysfs.string());
    const test::ScopedEnv devEnv("QMD318_DEVDIR", sim.link().parent_path().string());
    EXPECT_EQ(FindDevicePort(LinkServices{}), 7);
  }
  EXPECT_FALSE(sim.WaitForExit(300ms).has_value());

  Host host(sim.link());
  host.Send(kIdentify);
  EXPECT_EQ(host.Receive(15).size(), 15u);
  host.Close();
  EXPECT_EQ(sim.WaitForExit(), 0);
  EXPECT_FALSE(fs::exists(sysfs / "class" / "tty" / "ttyACM6"));
}

TEST(SimProgram, PulledCableHangsUpAtItsBlock) {
  SimProcess sim({"--pull-cable", "60"});
  ASSERT_TRUE(sim.WaitForLink());
  Host host(sim.link());
  host.Send(kCheckMode);
  EXPECT_EQ(host.Receive(7), kCheckModeAck);
  host.Send(MakeFrame(0xC5, 60, BlockData(60)));
  EXPECT_EQ(sim.WaitForExit(), 0);
  EXPECT_TRUE(host.Receive(1, 200ms).empty());
}

// 1031 bytes each way at 19200 baud 8N2 take 1.18 s; unpaced the echo is there at once.
TEST(SimProgram, PacedEchoTakesTheLineTime) {
  SimProcess sim({"--pace"});
  ASSERT_TRUE(sim.WaitForLink());
  Host host(sim.link());
  host.Send(MakeFrame(0xC5, 60, BlockData(60)));
  const auto sent = std::chrono::steady_clock::now();
  const Bytes early = host.Receive(1031, 300ms);
  EXPECT_LT(early.size(), 1031u);
  const Bytes rest = host.Receive(1031 - early.size(), 5000ms);
  EXPECT_EQ(early.size() + rest.size(), 1031u);
  EXPECT_GE(std::chrono::steady_clock::now() - sent, 1100ms);
}

// --tty on the slave of a pair whose master plays the host's USB port: the
// master's close hangs the slave up, as unplugging a gadget hangs up its port.
class PtyPair {
 public:
  PtyPair() : master_(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC)) {
    char name[128] = {};
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0 ||
        ::ptsname_r(master_, name, sizeof name) != 0) {
      return;
    }
    slave_ = name;
    termios settings{};
    ::tcgetattr(master_, &settings);
    ::cfmakeraw(&settings);
    ::tcsetattr(master_, TCSANOW, &settings);
  }
  ~PtyPair() { CloseMaster(); }
  const std::string& slave() const { return slave_; }
  void CloseMaster() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
  }
  void Send(const Bytes& frame) {
    ASSERT_EQ(::write(master_, "\0", 1), 1);
    std::this_thread::sleep_for(100ms);
    ASSERT_EQ(::write(master_, frame.data(), frame.size()), static_cast<ssize_t>(frame.size()));
  }
  Bytes Receive(std::size_t count, std::chrono::milliseconds limit = 3000ms) {
    Bytes got;
    const auto until = std::chrono::steady_clock::now() + limit;
    while (got.size() < count && std::chrono::steady_clock::now() < until) {
      pollfd p{master_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      std::uint8_t buffer[2048];
      const ssize_t n = ::read(master_, buffer, std::min(sizeof buffer, count - got.size()));
      if (n <= 0) break;
      got.insert(got.end(), buffer, buffer + n);
    }
    return got;
  }

 private:
  int master_;
  std::string slave_;
};

TEST(SimProgram, ServesAGivenTerminalUntilItHangsUp) {
  const ScratchDir out("qmd318-sim-tty");
  const fs::path summary = out.path() / "summary.txt";
  PtyPair pair;
  ASSERT_FALSE(pair.slave().empty());
  test::ChildProcess sim({QMD318_SIM_BINARY, "--tty", pair.slave(), "--exit-on-close", "--summary",
                          summary.string()});
  ASSERT_TRUE(sim.WaitForOutput("\n", 5s));
  EXPECT_EQ(sim.out(), pair.slave() + "\n");

  // Raw both ways: no echo of the frame, and every byte value passes.
  pair.Send(kIdentify);
  const Bytes identity = pair.Receive(15);
  ASSERT_EQ(identity.size(), 15u);
  EXPECT_EQ(Bytes(identity.begin(), identity.begin() + 7),
            (Bytes{0x01, 0x35, 0x06, 0x08, 0x00, 0x67, 0x04}));
  EXPECT_FALSE(sim.Wait(300ms).has_value());

  pair.CloseMaster();
  EXPECT_EQ(sim.Wait(5000ms), 0);
  EXPECT_TRUE(ReadFile(summary).starts_with("commands: 35\n"));
}

TEST(SimProgram, PulledCableLetsGoOfAGivenTerminal) {
  PtyPair pair;
  test::ChildProcess sim({QMD318_SIM_BINARY, "--tty", pair.slave(), "--pull-cable", "60"});
  ASSERT_TRUE(sim.WaitForOutput("\n", 5s));
  pair.Send(kCheckMode);
  EXPECT_EQ(pair.Receive(7), kCheckModeAck);
  pair.Send(MakeFrame(0xC5, 60, BlockData(60)));
  EXPECT_EQ(sim.Wait(5000ms), 0);
  EXPECT_TRUE(pair.Receive(1, 200ms).empty());
}

TEST(SimProgram, ExitStatusForHelpAndUsageErrors) {
  EXPECT_EQ(SimProcess::RunToEnd({QMD318_SIM_BINARY, "--help"}), 0);
  EXPECT_EQ(SimProcess::RunToEnd({QMD318_SIM_BINARY}), 2);
  EXPECT_EQ(SimProcess::RunToEnd({QMD318_SIM_BINARY, "--link", "/tmp/x", "--bad-echo", "sixty"}), 2);
  // Something that is not a link stands in the way: left alone, and a failure.
  EXPECT_EQ(SimProcess::RunToEnd({QMD318_SIM_BINARY, "--link", "/"}), 1);
  EXPECT_EQ(SimProcess::RunToEnd({QMD318_SIM_BINARY, "--tty", "/"}), 1);
}

}  // namespace
}  // namespace qmd
