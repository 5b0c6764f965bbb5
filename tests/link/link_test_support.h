#pragma once
// Pseudo-terminals, scratch folders and sysfs-like trees for the link tests.

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace qmd::test {

namespace fs = std::filesystem;

// A folder under the temporary directory, removed with everything in it.
class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = (fs::temp_directory_path() / "qmd-link-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    path_ = pattern;
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  ~ScratchDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Sets an environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = ::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  ~ScopedEnv() {
    if (old_) ::setenv(name_, old_->c_str(), 1);
    else ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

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

}  // namespace qmd::test
