#pragma once
// How a host finds the emulated logger: a symbolic link to its terminal (the
// "device node") and, optionally, a sysfs-like tree that discovery reads.
// Both are removed again when their owner goes.

#include <filesystem>
#include <optional>
#include <string>

namespace qmd {

class DeviceLink {
 public:
  // Makes `link` point at `target`, replacing an existing symbolic link; any
  // other file in the way is left alone and the creation fails.
  static std::optional<DeviceLink> Create(const std::filesystem::path& link,
                                          const std::filesystem::path& target, std::string& error);
  DeviceLink(DeviceLink&& other) noexcept : link_(std::move(other.link_)) { other.link_.clear(); }
  DeviceLink& operator=(DeviceLink&&) = delete;
  DeviceLink(const DeviceLink&) = delete;
  DeviceLink& operator=(const DeviceLink&) = delete;
  ~DeviceLink();

 private:
  explicit DeviceLink(std::filesystem::path link) : link_(std::move(link)) {}
  std::filesystem::path link_;
};

// Where the emulated USB device sits: its folder's name, as the kernel names
// it by the ports from the root hub ("1-1.3.2"), and its serial number.
struct UsbPlace {
  std::string location = "1-1";
  std::string serial;  // empty: none
};

// root/class/tty/<ttyName>/device leads to a USB interface folder whose parent,
// the USB device named by its location, holds idVendor 1209, idProduct 0318,
// busnum, devnum (this process's own, new at each start as a re-plug's is)
// and the serial number if there is one.
class SysfsTree {
 public:
  static std::optional<SysfsTree> Create(const std::filesystem::path& root,
                                         const std::string& ttyName, const UsbPlace& place,
                                         std::string& error);
  SysfsTree(SysfsTree&& other) noexcept;
  SysfsTree& operator=(SysfsTree&&) = delete;
  SysfsTree(const SysfsTree&) = delete;
  SysfsTree& operator=(const SysfsTree&) = delete;
  ~SysfsTree();

 private:
  SysfsTree(std::filesystem::path ttyFolder, std::filesystem::path usbFolder)
      : ttyFolder_(std::move(ttyFolder)), usbFolder_(std::move(usbFolder)) {}
  std::filesystem::path ttyFolder_;
  std::filesystem::path usbFolder_;
};

}  // namespace qmd
