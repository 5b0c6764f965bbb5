// Discovery over small sysfs-like trees, with pseudo-terminals as the loggers.

#include <termios.h>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "link/port_discovery.h"
#include "link/serial_port.h"
#include "link_test_support.h"
#include "tests/support/special_files.h"

namespace qmd {
namespace {

using test::Pty;

std::vector<int> MarkedPorts(const PortMarks& marks) {
  std::vector<int> ports;
  for (std::size_t i = 0; i < marks.size(); ++i) {
    if (marks[i] != 0) ports.push_back(static_cast<int>(i + 1));
  }
  return ports;
}

class Discovery : public test::SysfsTest {
 protected:
  // Plugs a logger in: its pseudo-terminal appears in the device folder.
  Pty& Plug(const std::string& tty) {
    ptys_.push_back(std::make_unique<Pty>());
    ptys_.back()->LinkAs(DevDir() / tty);
    return *ptys_.back();
  }

  std::vector<std::unique_ptr<Pty>> ptys_;
  LinkServices services_;
};

TEST(DiscoveryIdText, IsTheLoggersUsbIds) { EXPECT_EQ(LoggerIdText(), "1209-0318"); }

TEST_F(Discovery, MalformedIdTextsAreRefusedAndClearTheMarks) {
  RecordLogger("ttyACM0", "1-1");
  for (const char* idText : {"12090-318", "1209_0318", "", "-", "12090318", "1209-03180",
                             "120-90318", "1209-318"}) {
    PortMarks marks;
    marks.fill(1);
    EXPECT_EQ(Usb_FindPorts(idText, marks), -2) << '"' << idText << '"';
    EXPECT_TRUE(MarkedPorts(marks).empty()) << idText;
  }
}

TEST_F(Discovery, UnknownDeviceGivesMinusThree) {
  RecordLogger("ttyACM0", "1-1", "1209", "0319");
  RecordLogger("ttyUSB0", "1-2", "0403", "6001");
  Plug("ttyACM0");
  PortMarks marks;
  marks.fill(1);

  EXPECT_EQ(Usb_FindPorts(LoggerIdText(), marks), -3);
  EXPECT_TRUE(MarkedPorts(marks).empty());
  EXPECT_EQ(FindDevicePort(services_), -1);
}

TEST_F(Discovery, UnreadableTreeGivesMinusThree) {
  test::fs::remove_all(sysfs_.root());
  PortMarks marks{};
  EXPECT_EQ(Usb_FindPorts(LoggerIdText(), marks), -3);
  EXPECT_EQ(FindDevicePort(services_), -1);
}

TEST_F(Discovery, MarksEveryRecordedPortAndMatchesIdsInAnyCase) {
  RecordLogger("ttyACM2", "1-1");
  RecordLogger("ttyACM6", "1-2", "1209", "0318");
  // A USB serial adapter puts its tty one folder below the interface.
  sysfs_.AddTty("ttyUSB3", sysfs_.AddUsbDevice("2-1", "1209", "0318") / "ttyUSB3");
  RecordLogger("ttyACM9", "1-3", "ABCD", "EF01");
  RecordLogger("ttyS0", "1-4", "1209", "0318");     // no port number
  RecordLogger("ttyACM128", "1-5", "1209", "0318");  // beyond port 256's range
  RecordLogger("ttyUSB128", "1-6", "1209", "0318");
  sysfs_.AddTty("ttyACM1", sysfs_.root() / "devices" / "virtual" / "tty1");  // no USB above

  PortMarks marks{};
  EXPECT_EQ(Usb_FindPorts("1209-0318", marks), 0);
  EXPECT_EQ(MarkedPorts(marks), (std::vector<int>{3, 7, 132}));
  EXPECT_EQ(Usb_FindPorts("abcd-ef01", marks), 0);
  EXPECT_EQ(MarkedPorts(marks), (std::vector<int>{10}));
  EXPECT_EQ(Usb_FindPorts("ABCD-EF01", marks), 0);
  EXPECT_EQ(MarkedPorts(marks), (std::vector<int>{10}));
}

// Anyone may point QMD318_SYSFS at a tree of their making: an attribute that
// is a FIFO, a link to /dev/zero or a huge file is an unreadable record,
// never a hang or a flood; the good record beside it still counts.
TEST_F(Discovery, AttributesThatAreNoSmallFilesReadAsMissing) {
  RecordLogger("ttyACM6", "1-2");
  for (const test::Special kind : test::kAllSpecials) {
    const int n = static_cast<int>(kind);
    const test::fs::path interface = sysfs_.AddUsbDevice("2-" + std::to_string(n), "1209", "0318");
    const test::fs::path vendor = interface.parent_path() / "idVendor";
    test::fs::remove(vendor);
    test::MakeSpecial(vendor.string(), kind, "1209\n");
    sysfs_.AddTty("ttyACM" + std::to_string(10 + n), interface);
  }
  PortMarks marks{};
  EXPECT_EQ(Usb_FindPorts(LoggerIdText(), marks), 0);
  EXPECT_EQ(MarkedPorts(marks), (std::vector<int>{7}));
}

TEST_F(Discovery, RecordsWithoutAPortNumberStillMakeTheDeviceKnown) {
  RecordLogger("ttyS0", "1-1");
  RecordLogger("ttyACM200", "1-2");
  Plug("ttyACM0");
  PortMarks marks{};
  EXPECT_EQ(Usb_FindPorts(LoggerIdText(), marks), 0);
  EXPECT_TRUE(MarkedPorts(marks).empty());
  EXPECT_EQ(FindDevicePort(services_), -1);
}

TEST_F(Discovery, OnlyThePluggedInLoggerOfTwoRecordedIsFound) {
  RecordLogger("ttyACM2", "1-1");
  RecordLogger("ttyACM6", "1-2");
  Plug("ttyACM6");
  EXPECT_EQ(FindDevicePort(services_), 7);
}

TEST_F(Discovery, SeveralLoggersGiveMinusTwoAfterProbingThemAll) {
  RecordLogger("ttyACM0", "1-1");
  RecordLogger("ttyACM1", "1-2");
  RecordLogger("ttyUSB127", "1-3");
  Plug("ttyACM0");
  Plug("ttyACM1");
  EXPECT_EQ(FindDevicePort(services_), -2) << "two loggers";
  Pty& last = Plug("ttyUSB127");
  // A probe leaves the logger's line settings behind: the last port was opened.
  termios before = last.SlaveSettings();
  cfsetospeed(&before, B9600);
  last.SetSlaveSettings(before);

  EXPECT_EQ(FindDevicePort(services_), -2);
  const termios after = last.SlaveSettings();
  EXPECT_EQ(cfgetospeed(&after), speed_t{B19200});
}

TEST_F(Discovery, ALoggerHeldByAnotherOpenIsNotCounted) {
  RecordLogger("ttyACM6", "1-1");
  Plug("ttyACM6");
  SerialPort held;
  ASSERT_EQ(Comm_OpenDevice(services_, 7, 1024, 1024, 19200, held), kCommOk);

  EXPECT_EQ(FindDevicePort(services_), -1);
  Comm_Close(held);
  EXPECT_EQ(FindDevicePort(services_), 7);
}

// The bench looks again while updates run: a port in use is listed but never opened.
TEST_F(Discovery, ScanListsSkippedPortsWithoutOpeningThem) {
  RecordLogger("ttyACM0", "1-1");
  RecordLogger("ttyACM1", "1-2");
  RecordLogger("ttyACM2", "1-3");
  Plug("ttyACM0");
  Pty& inUse = Plug("ttyACM1");
  termios before = inUse.SlaveSettings();
  cfsetospeed(&before, B9600);
  inUse.SetSlaveSettings(before);

  const LoggerPortScan scan = ScanLoggerPorts(services_, {2});
  EXPECT_EQ(scan.result, 0);
  EXPECT_EQ(scan.marked, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(scan.free, std::vector<int>{1});
  const termios after = inUse.SlaveSettings();
  EXPECT_EQ(cfgetospeed(&after), speed_t{B9600});
}

}  // namespace
}  // namespace qmd
