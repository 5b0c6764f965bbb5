// The Win32 transport on COM ports that Wine maps to Linux pseudo-terminals.

#include <windows.h>

#include <array>
#include <chrono>
#include <numeric>
#include <vector>

#include <gtest/gtest.h>

#include "link/serial_port.h"
#include "link/serial_win32.h"
#include "win_test_support.h"

namespace qmd {
namespace {

using test::kAbsentPort;
using test::kEchoPort;
using test::kHeldPort;
using test::kNotATerminalPort;

// Both queue sizes and the line rate passed to every open below; the settings test reads 19200
// back from the line after the open.
constexpr std::uint32_t kQueue = 1024;
constexpr std::uint32_t kBaud = 19200;

// The line as the system reports it, read through a plain open of the port.
struct RawPort {
  // Share mode 0 and no overlapped flag; a failed open leaves INVALID_HANDLE_VALUE, which the
  // destructor skips and the tests assert against.
  explicit RawPort(std::uint16_t number) {
    const std::wstring name = L"\\\\.\\COM" + std::to_wstring(number);
    handle = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                         0, nullptr);
  }
  ~RawPort() {
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  }
  // DCBlength must be set before GetCommState; a failure is only a non-fatal expectation, so the
  // caller then gets a mostly zeroed DCB.
  DCB State() const {
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    EXPECT_TRUE(GetCommState(handle, &dcb));
    return dcb;
  }
  HANDLE handle;
};

// Only 1 to 256 give a path, and even single-digit ports take the device-namespace form; 0 and 257
// give an empty string.
TEST(Win32PortNames, EveryPortGoesThroughTheDeviceNamespace) {
  EXPECT_EQ(PortDevicePath(1), "\\\\.\\COM1");
  EXPECT_EQ(PortDevicePath(9), "\\\\.\\COM9");
  EXPECT_EQ(PortDevicePath(10), "\\\\.\\COM10");
  EXPECT_EQ(PortDevicePath(256), "\\\\.\\COM256");
  EXPECT_EQ(PortDevicePath(0), "");
  EXPECT_EQ(PortDevicePath(257), "");
}

// A COM name in any case, or one already prefixed, becomes the uppercase device path; anything
// else passes through as its wide path, built here the same way from UTF-8.
TEST(Win32PortNames, UserGivenComNamesBecomeDeviceNames) {
  EXPECT_EQ(Win32DeviceName("COM5"), L"\\\\.\\COM5");
  EXPECT_EQ(Win32DeviceName("com12"), L"\\\\.\\COM12");
  EXPECT_EQ(Win32DeviceName("\\\\.\\COM3"), L"\\\\.\\COM3");
  for (const char* other : {"COM", "COMX", "COM5:", "C:\\ports\\COM5", "ＣＯＭ５"}) {
    EXPECT_EQ(Win32DeviceName(other), std::filesystem::path(std::u8string(
                                          reinterpret_cast<const char8_t*>(other)))
                                          .wstring())
        << other;
  }
}

// The exclusive open cannot be seen under Wine (a second unshared open
// succeeds there), so the mapping of the open's error is checked here.
TEST(Win32Transport, OpenErrorsOfAHeldPortGiveMinusSevenOthersMinusFour) {
  struct Row {
    DWORD error;
    int code;
  };
  // Access denied and sharing violation map to kCommAccessDenied; every other listed error maps to
  // kCommOpenFailed.
  for (const Row row : {Row{ERROR_ACCESS_DENIED, kCommAccessDenied},
                        Row{ERROR_SHARING_VIOLATION, kCommAccessDenied},
                        Row{ERROR_FILE_NOT_FOUND, kCommOpenFailed},
                        Row{ERROR_PATH_NOT_FOUND, kCommOpenFailed},
                        Row{ERROR_GEN_FAILURE, kCommOpenFailed},
                        Row{ERROR_SEM_TIMEOUT, kCommOpenFailed},
                        Row{ERROR_INVALID_NAME, kCommOpenFailed}}) {
    EXPECT_EQ(TransportCodeOfOpenError(row.error), row.code) << row.error;
  }
}

class Win32Port : public testing::Test {
 protected:
  // Skips every test of this fixture when QMD_WINE_PORTS is unset.
  void SetUp() override { QMD_NEEDS_MAPPED_PORTS(); }
  LinkServices services_;
};

TEST_F(Win32Port, FailedOpensGiveTheirCodeAndStoreNoPort) {
  struct Row {
    std::uint16_t number;
    int code;
  };
  // A folder mapped as the port makes CreateFileW answer "access denied", as
  // Windows does for a port another program holds.
  for (const Row row : {Row{kAbsentPort, kCommOpenFailed}, Row{0, kCommOpenFailed},
                        Row{257, kCommOpenFailed}, Row{kHeldPort, kCommAccessDenied},
                        Row{kNotATerminalPort, kCommOpenFailed}}) {
    SCOPED_TRACE(row.number);
    SerialPort port;
    // The same SerialPort first holds an open echo port, so a failed open must leave it closed
    // rather than keep the earlier port.
    ASSERT_EQ(Comm_OpenDevice(services_, kEchoPort, kQueue, kQueue, kBaud, port), kCommOk);
    EXPECT_EQ(Comm_OpenDevice(services_, row.number, kQueue, kQueue, kBaud, port), row.code);
    EXPECT_FALSE(port.IsOpen());
  }
}

TEST_F(Win32Port, SecondOpenIsDeniedUntilTheFirstCloses) {
  // Skipped under Wine, where the second unshared open succeeds.
  if (test::RunningUnderWine()) GTEST_SKIP() << "Wine does not refuse a second unshared open";
  SerialPort first;
  SerialPort second;
  ASSERT_EQ(Comm_OpenDevice(services_, kEchoPort, kQueue, kQueue, kBaud, first), kCommOk);
  EXPECT_EQ(Comm_OpenDevice(services_, kEchoPort, kQueue, kQueue, kBaud, second),
            kCommAccessDenied);
  // Closing the first frees the port, so the same second object can now open it.
  Comm_Close(first);
  EXPECT_EQ(Comm_OpenDevice(services_, kEchoPort, kQueue, kQueue, kBaud, second), kCommOk);
}

TEST_F(Win32Port, OpenPutsTheLineAtTheLoggersSettingsWithoutHandshake) {
  {
    // The raw handle closes at the end of this block, before Comm_OpenDevice, leaving the line at
    // 9600, one stop bit, XON/XOFF and CTS/RTS handshake for the open to overwrite.
    RawPort raw(kEchoPort);
    ASSERT_NE(raw.handle, INVALID_HANDLE_VALUE);
    DCB other = raw.State();
    other.BaudRate = 9600;
    other.StopBits = ONESTOPBIT;
    other.fOutX = other.fInX = TRUE;
    other.fOutxCtsFlow = TRUE;
    other.fRtsControl = RTS_CONTROL_HANDSHAKE;
    ASSERT_TRUE(SetCommState(raw.handle, &other));
  }
  SerialPort port;
  ASSERT_EQ(Comm_OpenDevice(services_, kEchoPort, kQueue, kQueue, kBaud, port), kCommOk);
  Comm_Close(port);

  // Wine reads these back from the pseudo-terminal's termios.
  const DCB dcb = RawPort(kEchoPort).State();
  // Expected: 19200, 8 data bits, no parity, two stop bits, no XON/XOFF or CTS flow, RTS not in
  // handshake mode.
  EXPECT_EQ(dcb.BaudRate, 19200u);
  EXPECT_EQ(dcb.ByteSize, 8);
  EXPECT_EQ(dcb.Parity, NOPARITY);
  EXPECT_EQ(dcb.StopBits, TWOSTOPBITS);
  EXPECT_FALSE(dcb.fOutX);
  EXPECT_FALSE(dcb.fInX);
  EXPECT_FALSE(dcb.fOutxCtsFlow);
  EXPECT_NE(dcb.fRtsControl, static_cast<DWORD>(RTS_CONTROL_HANDSHAKE));
}

TEST_F(Win32Port, EveryByteValueCrossesUnchangedBothWays) {
  SerialPort port;
  ASSERT_EQ(Comm_OpenDevice(services_, kEchoPort, kQueue, kQueue, kBaud, port), kCommOk);
  std::vector<std::uint8_t> all(256);
  // Every byte value once, including those software flow control would consume, so the echo must
  // match byte for byte.
  std::iota(all.begin(), all.end(), std::uint8_t{0});

  EXPECT_EQ(Comm_Write(port, all), 256);
  std::vector<std::uint8_t> echoed(256);
  EXPECT_EQ(Comm_ReadTimed(port, 2000, echoed, 10), 256);
  EXPECT_EQ(echoed, all);

  const std::array<std::uint8_t, 1> zero{0x00};
  EXPECT_EQ(Comm_Write(port, zero), 1);
  // Prefilled with 0xff, so a read that reports one byte but writes nothing would show.
  std::array<std::uint8_t, 1> back{0xff};
  EXPECT_EQ(Comm_ReadTimed(port, 2000, back, 10), 1);
  EXPECT_EQ(back[0], 0x00);
}

TEST_F(Win32Port, ReadReturnsAtOnceAndPurgeTakesOnlyItsTwoSelectors) {
  SerialPort port;
  // Opened by the user-given name rather than the number, so the name goes through
  // Win32DeviceName.
  ASSERT_EQ(Comm_OpenDevicePath(services_, "COM" + std::to_string(kEchoPort), kQueue, kQueue,
                                kBaud, port),
            kCommOk);
  std::array<std::uint8_t, 16> buffer{};

  const auto start = std::chrono::steady_clock::now();
  // With nothing queued the read returns 0 within 500 ms instead of waiting for bytes.
  EXPECT_EQ(Comm_Read(port, buffer), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));

  const std::array<std::uint8_t, 3> stale{1, 2, 3};
  ASSERT_EQ(Comm_Write(port, stale), 3);
  Sleep(300);  // the echo is back in the input queue
  // Selector 2 is outside the two accepted and gives 2; selectors 0 and 1 succeed, after which the
  // echoed bytes are gone and the read returns 0.
  EXPECT_EQ(Comm_Purge(port, 2), 2);
  EXPECT_NE(Comm_Purge(port, 0), 0);
  EXPECT_NE(Comm_Purge(port, 1), 0);
  EXPECT_EQ(Comm_Read(port, buffer), 0);
}

TEST_F(Win32Port, RefusedSettingsFailAndLeaveThePortFree) {
  // Byte sizes 4 and 9 make Comm_Open fail without holding the port, shown by reopening it with
  // the normal settings right after.
  for (const std::uint8_t byteSize : {std::uint8_t{4}, std::uint8_t{9}}) {
    SCOPED_TRACE(int{byteSize});
    SerialPort port;
    EXPECT_EQ(Comm_Open(services_, kEchoPort, kBaud, 0, 2, byteSize, kQueue, kQueue, 1000, port),
              kCommOpenFailed);
    EXPECT_FALSE(port.IsOpen());
    ASSERT_EQ(Comm_OpenDevice(services_, kEchoPort, kQueue, kQueue, kBaud, port), kCommOk);
    Comm_Close(port);
  }
}

TEST_F(Win32Port, UserGivenPortsExistWhenMapped) {
  // Both the bare and the device-namespace forms are found; the absent port, mapped to nothing, is
  // not.
  EXPECT_TRUE(PortPathExists("COM" + std::to_string(kEchoPort)));
  EXPECT_TRUE(PortPathExists("\\\\.\\COM" + std::to_string(kEchoPort)));
  EXPECT_FALSE(PortPathExists("COM" + std::to_string(kAbsentPort)));
}

}  // namespace
}  // namespace qmd
