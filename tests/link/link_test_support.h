#pragma once
// Pseudo-terminals, sysfs-like trees and a fixture over both for the link tests.

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/scoped_env.h"
#include "tests/support/scratch_dir.h"

namespace qmd::test {

namespace fs = std::filesystem;

// The master side of a pseudo-terminal, standing in for a logger; the slave
// can be linked into a device folder under a tty name.
class Pty {
 public:
  Pty() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
      ADD_FAILURE() << "no pseudo-terminal";
      return;
    }
    slavePath_ = ::ptsname(master_);
  }
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;
  ~Pty() { CloseMaster(); }

  int master() const { return master_; }
  const std::string& slavePath() const { return slavePath_; }
  void CloseMaster() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
  }
  void LinkAs(const fs::path& link) const { fs::create_symlink(slavePath_, link); }

  // The slave's line settings, as seen through the master.
  termios SlaveSettings() const {
    termios tio{};
    EXPECT_EQ(::tcgetattr(master_, &tio), 0);
    return tio;
  }
  void SetSlaveSettings(const termios& tio) const {
    EXPECT_EQ(::tcsetattr(master_, TCSANOW, &tio), 0);
  }

 private:
  int master_ = -1;
  std::string slavePath_;
};

// A tree shaped like sysfs: USB devices with their IDs, interfaces below
// them, and class/tty entries whose device link leads to an interface.
class SysfsTree {
 public:
  explicit SysfsTree(fs::path root) : root_(std::move(root)) {
    fs::create_directories(root_ / "class" / "tty");
  }
  const fs::path& root() const { return root_; }

  // A USB device folder holding idVendor and idProduct; returns its interface.
  fs::path AddUsbDevice(const std::string& name, const std::string& vendor,
                        const std::string& product) {
    const fs::path device = root_ / "devices" / "pci0000:00" / "usb1" / name;
    fs::create_directories(device / (name + ":1.0"));
    std::ofstream(device / "idVendor") << vendor << '\n';
    std::ofstream(device / "idProduct") << product << '\n';
    return device / (name + ":1.0");
  }

  // class/tty/<name>/device -> a folder below the device tree, linked relatively.
  void AddTty(const std::string& name, const fs::path& deviceFolder) {
    fs::create_directories(deviceFolder);
    const fs::path entry = root_ / "class" / "tty" / name;
    fs::create_directories(entry);
    fs::create_symlink(fs::relative(deviceFolder, entry), entry / "device");
  }

 private:
  fs::path root_;
};

// A test with a sysfs-like tree and a device folder of its own, which
// discovery reads through QMD318_SYSFS and QMD318_DEVDIR while the test runs.
class SysfsTest : public testing::Test {
 protected:
  SysfsTest()
      : sysfs_(dir_.path() / "sys"),
        sysfsEnv_("QMD318_SYSFS", sysfs_.root().string()),
        devEnv_("QMD318_DEVDIR", DevDir().string()) {
    fs::create_directories(DevDir());
  }

  fs::path DevDir() const { return dir_.path() / "dev"; }

  // A logger recorded under this tty name, through a USB interface.
  void RecordLogger(const std::string& tty, const std::string& usbName,
                    const std::string& vendor = "1209", const std::string& product = "0318") {
    sysfs_.AddTty(tty, sysfs_.AddUsbDevice(usbName, vendor, product));
  }

  ScratchDir dir_{"qmd-link"};
  SysfsTree sysfs_;
  ScopedEnv sysfsEnv_;
  ScopedEnv devEnv_;
};

}  // namespace qmd::test
