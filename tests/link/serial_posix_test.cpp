// The transport on real pseudo-terminals, linked into a device folder as ttyACMn.

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <numeric>
#include <vector>

#include <gtest/gtest.h>

#include "link/port_names_linux.h"
#include "link/serial_port.h"
#include "link_test_support.h"

namespace qmd {
namespace {

using test::Pty;
using test::ScopedEnv;
using test::ScratchDir;

// The same queue size is passed for both directions on every open.
constexpr std::uint32_t kQueue = 1024;
constexpr std::uint32_t kBaud = 19200;

// Reads from the master until `count` bytes came or a generous wait ran out.
std::vector<std::uint8_t> ReadMaster(int master, std::size_t count) {
  std::vector<std::uint8_t> got;
  std::array<std::uint8_t, 512> chunk{};
  while (got.size() < count) {
    pollfd readable{master, POLLIN, 0};
    // Each wait lasts at most five seconds. A timeout or poll error ends the loop early, and the
    // shorter vector then shows up in the comparison.
    if (::poll(&readable, 1, 5000) <= 0) break;
    const ssize_t n = ::read(master, chunk.data(), chunk.size());
    // A read of 0 or -1, such as after a hang-up, also stops gathering.
    if (n <= 0) break;
    got.insert(got.end(), chunk.begin(), chunk.begin() + n);
  }
  return got;
}

class PtyPort : public testing::Test {
 protected:
  // dir_ is declared before devDir_, so it is already built when its path is used here. The
  // pseudo-terminal linked as ttyACM2 makes port 3 exist in that folder.
  PtyPort() : devDir_("QMD318_DEVDIR", dir_.path().string()) {
    pty_.LinkAs(dir_.path() / "ttyACM2");  // port 3
  }

  ScratchDir dir_;
  ScopedEnv devDir_;
  Pty pty_;
  LinkServices services_;
};

// Ports 1 to 128 map to ttyACM0 to ttyACM127, and 129 to 256 map to ttyUSB0 to ttyUSB127. The
// folder's trailing slash does not double up in the paths.
TEST(PortNames, NumbersAndTtyNamesMapBothWays) {
  ScopedEnv devDir("QMD318_DEVDIR", "/devices/");
  struct Row {
    std::uint16_t number;
    const char* path;
  };
  for (const Row row : {Row{1, "/devices/ttyACM0"}, Row{9, "/devices/ttyACM8"},
                        Row{128, "/devices/ttyACM127"}, Row{129, "/devices/ttyUSB0"},
                        Row{256, "/devices/ttyUSB127"}}) {
    EXPECT_EQ(PortDevicePath(row.number), row.path);
    EXPECT_EQ(PortNumberOfTtyName(test::fs::path(row.path).filename().string()), row.number);
  }
  // Numbers outside 1 to 256 have no device path.
  EXPECT_EQ(PortDevicePath(0), "");
  EXPECT_EQ(PortDevicePath(257), "");
  // Each name must be refused: numbers past 127, other prefixes, no digits, a leading zero, a
  // sign, trailing characters, the wrong case, a prefix in front, or a number too large.
  for (const char* name : {"ttyACM128", "ttyUSB128", "ttyS0", "ttyACM", "ttyACM06", "ttyACM-1",
                           "ttyACM1x", "ttyacm1", "xttyACM1", "ttyACM99999999999"}) {
    EXPECT_EQ(PortNumberOfTtyName(name), 0) << name;
  }
}

TEST(PortNames, DeviceFolderDefaultsToDev) {
  ::unsetenv("QMD318_DEVDIR");
  EXPECT_EQ(PortDevicePath(7), "/dev/ttyACM6");
}

TEST_F(PtyPort, MissingPortFailsWithMinusFourAndStoresNoPort) {
  SerialPort port;
  ASSERT_EQ(Comm_OpenDevice(services_, 3, kQueue, kQueue, kBaud, port), kCommOk);
  // Port 4 (ttyACM3) has no link in the folder. Although port held port 3 before, this failed
  // Comm_OpenDevice leaves it not open.
  EXPECT_EQ(Comm_OpenDevice(services_, 4, kQueue, kQueue, kBaud, port), kCommOpenFailed);
  EXPECT_FALSE(port.IsOpen());
  // Port 0 is out of range, and no ttyUSB0 is linked.
  EXPECT_EQ(Comm_OpenDevice(services_, 0, kQueue, kQueue, kBaud, port), kCommOpenFailed);
  EXPECT_EQ(Comm_OpenDevicePath(services_, (dir_.path() / "ttyUSB0").string(), kQueue, kQueue,
                                kBaud, port),
            kCommOpenFailed);
}

TEST_F(PtyPort, FailedOpenLeavesThePortArgumentUntouched) {
  SerialPort port;
  ASSERT_EQ(Comm_OpenDevice(services_, 3, kQueue, kQueue, kBaud, port), kCommOk);
  EXPECT_EQ(Comm_Open(services_, 4, kBaud, 0, 2, 8, kQueue, kQueue, 1000, port), kCommOpenFailed);
  // Opening port 3 again while this same value holds it is refused as access denied. The held port
  // stays open and keeps writing.
  EXPECT_EQ(Comm_Open(services_, 3, kBaud, 0, 2, 8, kQueue, kQueue, 1000, port),
            kCommAccessDenied);
  ASSERT_TRUE(port.IsOpen());
  const std::array<std::uint8_t, 1> byte{0x5a};
  EXPECT_EQ(Comm_Write(port, byte), 1);
}

TEST_F(PtyPort, SecondOpenIsDeniedUntilTheFirstCloses) {
  SerialPort first;
  SerialPort second;
  ASSERT_EQ(Comm_OpenDevice(services_, 3, kQueue, kQueue, kBaud, first), kCommOk);
  EXPECT_EQ(Comm_OpenDevice(services_, 3, kQueue, kQueue, kBaud, second), kCommAccessDenied);
  // The refusal is recorded as Busy. Opening the slave through its own path is refused too, so the
  // hold is on the device and not on the link name.
  EXPECT_EQ(Comm_LastAccessRefusal(), AccessRefusal::Busy);
  EXPECT_FALSE(second.IsOpen());
  EXPECT_EQ(Comm_OpenDevicePath(services_, pty_.slavePath(), kQueue, kQueue, kBaud, second),
            kCommAccessDenied);

  Comm_Close(first);
  EXPECT_FALSE(first.IsOpen());
  EXPECT_EQ(Comm_OpenDevice(services_, 3, kQueue, kQueue, kBaud, second), kCommOk);
  // A successful open resets the recorded refusal to None.
  EXPECT_EQ(Comm_LastAccessRefusal(), AccessRefusal::None);
}

// Root opens anything; the ordinary user's case also runs in
// cli.ports_as_ordinary_user, which switches users.
TEST_F(PtyPort, PortTheUserMayNotOpenIsDeniedNotBusy) {
  // Root ignores permission bits, so the refusal could not happen. Mode 0 denies everyone else.
  if (::geteuid() == 0) GTEST_SKIP() << "root is never refused";
  ASSERT_EQ(::chmod(pty_.slavePath().c_str(), 0), 0);
  SerialPort port;
  EXPECT_EQ(Comm_OpenDevice(services_, 3, kQueue, kQueue, kBaud, port), kCommAccessDenied);
  EXPECT_EQ(Comm_LastAccessRefusal(), AccessRefusal::PermissionDenied);
  ::chmod(pty_.slavePath().c_str(), 0620);
}

TEST_F(PtyPort, RefusedSettingsFailAndLeaveNothingHeld) {
  struct Row {
    std::uint32_t baud;
    std::uint8_t byteSize;
  };
  // These are the same rates and sizes line_settings refuses. After each failed open the device
  // must be released, so a plain open right after it succeeds.
  for (const Row row : {Row{12345, 8}, Row{0, 8}, Row{kBaud, 4}, Row{kBaud, 9}}) {
    SCOPED_TRACE(testing::Message() << row.baud << " baud, " << int{row.byteSize} << " bits");
    SerialPort port;
    EXPECT_EQ(Comm_Open(services_, 3, row.baud, 0, 2, row.byteSize, kQueue, kQueue, 1000, port),
              kCommOpenFailed);
    EXPECT_FALSE(port.IsOpen());
    ASSERT_EQ(Comm_OpenDevice(services_, 3, kQueue, kQueue, kBaud, port), kCommOk);
    Comm_Close(port);
  }
}

TEST_F(PtyPort, AFileThatIsNoTerminalCannotBeOpened) {
  // ttyACM4 is port 5. It is a regular file, not a terminal.
  const auto file = dir_.path() / "ttyACM4";  // port 5
  std::ofstream(file) << "not a tty";
  SerialPort port;
  EXPECT_EQ(Comm_OpenDevice(services_, 5, kQueue, kQueue, kBaud, port), kCommOpenFailed);
  EXPECT_FALSE(port.IsOpen());
}

// A pseudo-terminal keeps neither parity enable nor character size (the
// line_settings test covers those); the rest must reach the device.
TEST_F(PtyPort, OpenPutsTheLineIntoRawModeAtTheLoggersSettings) {
  // The slave is made cooked, with one stop bit and 9600 out, so that each change the open makes
  // can be seen.
  termios cooked = pty_.SlaveSettings();
  cooked.c_iflag |= IXON | IXOFF | ICRNL;
  cooked.c_lflag |= ICANON | ECHO | ISIG;
  cooked.c_oflag |= OPOST;
  cooked.c_cflag &= ~CSTOPB;
  cfsetospeed(&cooked, B9600);
  pty_.SetSlaveSettings(cooked);

  SerialPort port;
  ASSERT_EQ(Comm_OpenDevice(services_, 3, kQueue, kQueue, kBaud, port), kCommOk);

  const termios tio = pty_.SlaveSettings();
  EXPECT_EQ(cfgetospeed(&tio), speed_t{B19200});
  // Comm_OpenDevice takes no selectors, yet two stop bits and no odd or mark/space parity are
  // expected.
  EXPECT_NE(tio.c_cflag & CSTOPB, 0u);
  EXPECT_EQ(tio.c_cflag & (CRTSCTS | PARODD | CMSPAR), 0u);
  EXPECT_EQ(tio.c_iflag & (IXON | IXOFF | IXANY | ICRNL | INPCK), 0u);
  EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
  EXPECT_EQ(tio.c_oflag & OPOST, 0u);
  EXPECT_EQ(tio.c_cc[VMIN], 0);
  EXPECT_EQ(tio.c_cc[VTIME], 0);
}

TEST_F(PtyPort, EveryByteValueCrossesUnchangedBothWays) {
  SerialPort port;
  ASSERT_EQ(Comm_OpenDevice(services_, 3, kQueue, kQueue, kBaud, port), kCommOk);
  std::vector<std::uint8_t> all(256);
  // Every byte value from 0 to 255 is sent, including those a cooked line would translate or take
  // as flow control.
  std::iota(all.begin(), all.end(), std::uint8_t{0});

  EXPECT_EQ(Comm_Write(port, all), 256);
  EXPECT_EQ(ReadMaster(pty_.master(), 256), all);

  ASSERT_EQ(::write(pty_.master(), all.data(), all.size()), 256);
  std::vector<std::uint8_t> received(256);
  // The timed read waits up to 2000 ms, polling every 10 ms.
  EXPECT_EQ(Comm_ReadTimed(port, 2000, received, 10), 256);
  EXPECT_EQ(received, all);
}

TEST_F(PtyPort, ReadReturnsAtOnceAndPurgeTakesOnlyItsTwoSelectors) {
  SerialPort port;
  ASSERT_EQ(Comm_OpenDevice(services_, 3, kQueue, kQueue, kBaud, port), kCommOk);
  std::array<std::uint8_t, 16> buffer{};

  const auto start = std::chrono::steady_clock::now();
  // With nothing waiting, the read must return 0 at once, which follows from VMIN and VTIME being
  // 0. It is checked to take under 500 ms.
  EXPECT_EQ(Comm_Read(port, buffer), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));

  const std::array<std::uint8_t, 3> stale{1, 2, 3};
  ASSERT_EQ(::write(pty_.master(), stale.data(), stale.size()), 3);
  ::tcdrain(pty_.master());
  // Selectors 0 and 1 report success as nonzero. Any other selector comes back unchanged and
  // discards nothing, so the three stale bytes are gone afterwards.
  EXPECT_NE(Comm_Purge(port, 0), 0);
  EXPECT_NE(Comm_Purge(port, 1), 0);
  EXPECT_EQ(Comm_Purge(port, 2), 2);
  EXPECT_EQ(Comm_Read(port, buffer), 0);
}

// Bytes the logger sent before the port was opened (the end of an earlier
// exchange, noise on plugging in) are gone once it is open: otherwise they
// would be taken for the start of the first answer.
TEST_F(PtyPort, BytesWaitingBeforeTheOpenAreDiscarded) {
  // Another open of the terminal, raw, so that the bytes wait readable in its input queue.
  const int holder = ::open(pty_.slavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  // The holder sets the slave raw, so the written bytes sit readable in its input queue. The poll
  // confirms they arrived before the port opens.
  ASSERT_GE(holder, 0);
  termios raw{};
  ASSERT_EQ(::tcgetattr(holder, &raw), 0);
  ::cfmakeraw(&raw);
  ASSERT_EQ(::tcsetattr(holder, TCSANOW, &raw), 0);
  const std::array<std::uint8_t, 3> stale{0x01, 0x35, 0x06};
  ASSERT_EQ(::write(pty_.master(), stale.data(), stale.size()), 3);
  ::tcdrain(pty_.master());
  pollfd waiting{holder, POLLIN, 0};
  ASSERT_EQ(::poll(&waiting, 1, 2000), 1);

  SerialPort port;
  ASSERT_EQ(Comm_OpenDevice(services_, 3, kQueue, kQueue, kBaud, port), kCommOk);
  std::array<std::uint8_t, 16> buffer{};
  // Nothing is read because the open discarded the three bytes that were waiting.
  EXPECT_EQ(Comm_Read(port, buffer), 0);
  ::close(holder);
}

TEST_F(PtyPort, WriteDispatchesPendingEventsOncePerWrite) {
  int dispatches = 0;
  // The transport calls this hook, and counting its calls shows how often it runs.
  services_.dispatchPendingEvents = [&] { ++dispatches; };
  SerialPort port;
  ASSERT_EQ(Comm_OpenDevice(services_, 3, kQueue, kQueue, kBaud, port), kCommOk);
  const std::array<std::uint8_t, 1> zero{0x00};

  EXPECT_EQ(Comm_Write(port, zero), 1);
  EXPECT_EQ(Comm_Write(port, zero), 1);

  EXPECT_EQ(dispatches, 2);
  EXPECT_EQ(ReadMaster(pty_.master(), 2), (std::vector<std::uint8_t>{0, 0}));
}

TEST_F(PtyPort, WriteThatRunsIntoTheTimeoutReturnsTheShortCount) {
  SerialPort port;
  ASSERT_EQ(Comm_OpenDevice(services_, 3, kQueue, kQueue, kBaud, port), kCommOk);
  // Nobody reads the master, so the pseudo-terminal fills up.
  const std::vector<std::uint8_t> flood(1 << 20, 0x55);

  const int written = Comm_Write(port, flood);

  EXPECT_GT(written, 0);
  EXPECT_LT(written, static_cast<int>(flood.size()));
}

TEST_F(PtyPort, ALostLineFailsWritesAndReads) {
  SerialPort port;
  ASSERT_EQ(Comm_OpenDevice(services_, 3, kQueue, kQueue, kBaud, port), kCommOk);
  // Closing the master hangs up the slave. Writes and reads then return transport error codes, and
  // the timed read gives 0 once its 20 ms have passed.
  pty_.CloseMaster();
  std::array<std::uint8_t, 4> buffer{};

  EXPECT_EQ(Comm_Write(port, buffer), kCommWriteFailed);
  EXPECT_EQ(Comm_Read(port, buffer), kCommReadFailed);
  EXPECT_EQ(Comm_ReadTimed(port, 20, buffer, 10), 0);
  Comm_Close(port);
}

}  // namespace
}  // namespace qmd
