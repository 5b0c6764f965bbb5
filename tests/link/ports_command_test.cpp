// `qmd318 ports` run as a program over a sysfs-like tree and pseudo-terminals.

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "link/serial_port.h"
#include "link_test_support.h"

namespace qmd {
namespace {

using test::Pty;
using test::ScopedEnv;
using test::ScratchDir;
using test::SysfsTree;

struct ProgramRun {
  int status = -1;
  std::string out;
};

ProgramRun RunPorts(const std::string& arguments) {
  const std::string command = std::string("'") + QMD318_BINARY + "' ports " + arguments;
  ProgramRun run;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  std::array<char, 256> chunk{};
  while (std::fgets(chunk.data(), chunk.size(), pipe) != nullptr) run.out += chunk.data();
  const int status = ::pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

class PortsCommand : public testing::Test {
 protected:
  PortsCommand()
      : sysfs_(dir_.path() / "sys"),
        sysfsEnv_("QMD318_SYSFS", sysfs_.root().string()),
        devEnv_("QMD318_DEVDIR", (dir_.path() / "dev").string()) {
    test::fs::create_directories(dir_.path() / "dev");
  }
  void Record(const std::string& tty, const std::string& usbName) {
    sysfs_.AddTty(tty, sysfs_.AddUsbDevice(usbName, "1209", "0318"));
  }

  ScratchDir dir_;
  SysfsTree sysfs_;
  ScopedEnv sysfsEnv_;
  ScopedEnv devEnv_;
};

TEST_F(PortsCommand, ListsEachRecordedPortWithWhetherItOpens) {
  Record("ttyACM2", "1-1");
  Record("ttyACM6", "1-2");
  Record("ttyUSB0", "1-3");
  Pty free;
  Pty busy;
  free.LinkAs(dir_.path() / "dev" / "ttyACM6");
  busy.LinkAs(dir_.path() / "dev" / "ttyUSB0");
  SerialPort held;
  ASSERT_EQ(Comm_OpenDevice(LinkServices{}, 129, 1024, 1024, 19200, held), kCommOk);
  const std::string dev = (dir_.path() / "dev").string();

  const ProgramRun run = RunPorts("");

  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "COM3\t" + dev + "/ttyACM2\tcannot be opened\n" +
                         "COM7\t" + dev + "/ttyACM6\tfree\n" +
                         "COM129\t" + dev + "/ttyUSB0\tbusy: held by another program\n");
}

TEST_F(PortsCommand, SaysPlainlyWhenNoPortIsFound) {
  const ProgramRun run = RunPorts("");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "no port found for USB ID 1209-0318\n");
}

TEST_F(PortsCommand, HelpAndUsageErrors) {
  const ProgramRun help = RunPorts("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("usage: qmd318 ports"), std::string::npos);

  const ProgramRun wrong = RunPorts("--bogus 2>/dev/null");
  EXPECT_EQ(wrong.status, 2);
  EXPECT_EQ(wrong.out, "");
}

}  // namespace
}  // namespace qmd
