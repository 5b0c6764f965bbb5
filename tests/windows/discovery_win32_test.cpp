// Discovery against device records in the Wine prefix's registry
// (discovery_records.reg) and the COM ports scripts/windows.sh maps.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "link/port_discovery.h"
#include "win_test_support.h"

namespace qmd {
namespace {

// Index i stands for port i + 1, so a non-zero mark at index 6 comes out as 7; ports whose mark is
// zero are left out.
std::vector<int> MarkedPorts(const PortMarks& marks) {
  std::vector<int> ports;
  for (std::size_t i = 0; i < marks.size(); ++i) {
    if (marks[i] != 0) ports.push_back(static_cast<int>(i + 1));
  }
  return ports;
}

// One registry scenario: the id text looked up, the code Usb_FindPorts must return, the 1-based
// ports it must leave marked, and what FindDevicePort must return for the same id text.
struct RecordCase {
  std::string name;
  std::string idText;
  int recordsResult;
  std::vector<int> marked;
  int found;
};

class RegistryDiscovery : public testing::TestWithParam<RecordCase> {
 protected:
  // Runs the mapped-ports check before every parameterised case, the same check the details test
  // makes inline.
  void SetUp() override { QMD_NEEDS_MAPPED_PORTS(); }
};

TEST_P(RegistryDiscovery, MarksRecordedPortsAndFindsTheOneThatOpens) {
  const RecordCase& c = GetParam();
  PortMarks marks;
  // Every mark starts at 1, so an expected list such as {3, 7} or {} shows that Usb_FindPorts
  // cleared each port it did not record, not only that it set the recorded ones.
  marks.fill(1);

  EXPECT_EQ(Usb_FindPorts(c.idText, marks), c.recordsResult);
  EXPECT_EQ(MarkedPorts(marks), c.marked);
  // FindDevicePort gets default services and only the id text, so its answer does not depend on
  // the marks above.
  EXPECT_EQ(FindDevicePort(LinkServices{}, c.idText), c.found);
}

// The lambda names each instance by its name field, so every name must be unique and a valid test
// name.
INSTANTIATE_TEST_SUITE_P(
    Records, RegistryDiscovery,
    testing::Values(
        RecordCase{"NeverPluggedIn", "1209-a000", -3, {}, -1},
        RecordCase{"RecordedTwiceOnlyComSevenPresent", "1209-a001", 0, {3, 7}, 7},
        RecordCase{"TwoPresent", "1209-a002", 0, {7, 8}, -2},
        RecordCase{"ZeroBeyondLowerCaseAndBrokenRecordsMarkNothing", "1209-a003", 0, {}, -1},
        RecordCase{"TwoInstancesOnePortCountOnce", "1209-a004", 0, {7}, 7},
        RecordCase{"OnlyPortHeldElsewhere", "1209-a005", 0, {9}, -1},
        RecordCase{"KeyNamesInAnyCase", "1209-A0B6", 0, {8}, 8}),
    [](const auto& info) { return info.param.name; });

// Where each recorded port's device sits, from the instance key's
// LocationInformation, and its serial number from the instance's name.
struct DetailsCase {
  std::string idText;
  // Fields are joined by single spaces, so an empty location or serial leaves a double or trailing
  // space, as in "COM3  ".
  std::vector<std::string> described;  // "COM<n> location serial", in port order
};

TEST(RegistryDiscoveryDetails, LocationAndSerialOfEachRecordedPort) {
  QMD_NEEDS_MAPPED_PORTS();
  const DetailsCase cases[] = {
      {"1209-a000", {}},
      {"1209-a001", {"COM3  ", "COM7 Port_#0003.Hub_#0002 "}},
      {"1209-a002", {"COM7  inst2", "COM8  inst1"}},
      {"1209-a003", {}},
      {"1209-A0B6", {"COM8 Port_#0001.Hub_#0004 upper"}},
  };
  for (const DetailsCase& c : cases) {
    std::vector<std::string> described;
    for (const UsbPortDetails& d : Usb_PortDetails(c.idText)) {
      described.push_back("COM" + std::to_string(d.portNumber) + " " + d.location + " " + d.serial);
      // Details taken from the registry records leave deviceId empty for every port.
      EXPECT_TRUE(d.deviceId.empty()) << c.idText;
    }
    EXPECT_EQ(described, c.described) << c.idText;
  }
}

TEST(RegistryDiscoveryIdText, MalformedIdTextsAreRefusedAndClearTheMarks) {
  // Six malformed forms, including the empty string and a lone dash; each must return -2 and leave
  // no port marked, even though all marks start at 1.
  for (const char* idText : {"12090-318", "1209_0318", "", "-", "12090318", "1209-03180"}) {
    PortMarks marks;
    marks.fill(1);
    EXPECT_EQ(Usb_FindPorts(idText, marks), -2) << '"' << idText << '"';
    EXPECT_TRUE(MarkedPorts(marks).empty()) << idText;
  }
}

}  // namespace
}  // namespace qmd
