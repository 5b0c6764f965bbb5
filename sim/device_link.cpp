/*
 * Creates, and later removes, the symbolic link and the sysfs-like folders through which a host
 * finds the emulated logger. Each Create builds its files and returns an owner whose destructor
 * deletes them. The move constructors clear the source, so only the last owner removes anything.
 */
#include "sim/device_link.h"

#include <unistd.h>

#include <fstream>

namespace qmd {
namespace fs = std::filesystem;

std::optional<DeviceLink> DeviceLink::Create(const fs::path& link, const fs::path& target,
                                             std::string& error) {
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(link, ec);
  // symlink_status does not follow the link, so a dangling or stale link is replaced too.
  if (fs::is_symlink(status)) {
    fs::remove(link, ec);
  } else if (fs::exists(status)) {
    error = link.string() + " exists and is not a symbolic link";
    return std::nullopt;
  }
  // The folder of the link may be new, as /tmp/qmd/dev is on a fresh machine.
  if (link.has_parent_path()) fs::create_directories(link.parent_path(), ec);
  if (!ec) fs::create_symlink(target, link, ec);
  if (ec) {
    error = "cannot create the link " + link.string() + ": " + ec.message();
    return std::nullopt;
  }
  return DeviceLink(link);
}

DeviceLink::~DeviceLink() {
  if (link_.empty()) return;
  std::error_code ec;
  // Removed only if it is still a symbolic link, so a file put there since is kept. An empty path
  // marks a moved-from owner.
  if (fs::is_symlink(fs::symlink_status(link_, ec))) fs::remove(link_, ec);
}

namespace {

bool WriteAttribute(const fs::path& file, const char* value) {
  std::ofstream out(file, std::ios::trunc);
  out << value << '\n';
  return static_cast<bool>(out.flush());
}

}  // namespace

std::optional<SysfsTree> SysfsTree::Create(const fs::path& root, const std::string& ttyName,
                                           const UsbPlace& place, std::string& error) {
  // One USB device folder per terminal, so that several simulators can share a tree.
  const fs::path usbDevice = root / "devices" / ("qmd318-sim-" + ttyName) / place.location;
  const fs::path usbInterface = usbDevice / (place.location + ":1.0");
  // A device number the kernel would give: 1 to 127, another one at the next plug-in.
  const std::string deviceNumber = std::to_string(::getpid() % 126 + 2);
  const fs::path ttyFolder = root / "class" / "tty" / ttyName;
  // Made before the folders, so that on any failure below its destructor removes what was built so
  // far.
  SysfsTree tree(ttyFolder, usbDevice.parent_path());

  std::error_code ec;
  // Clears a tty folder left by an earlier run before it is rebuilt.
  fs::remove_all(ttyFolder, ec);
  fs::create_directories(usbInterface, ec);
  if (!ec) fs::create_directories(ttyFolder, ec);
  // The link is relative: for the default place it is
  // ../../../devices/qmd318-sim-<ttyName>/1-1/1-1:1.0.
  if (!ec) fs::create_directory_symlink(fs::relative(usbInterface, ttyFolder, ec), ttyFolder / "device", ec);
  if (ec || !WriteAttribute(usbDevice / "idVendor", "1209") ||
      !WriteAttribute(usbDevice / "idProduct", "0318") ||
      !WriteAttribute(usbDevice / "busnum", "1") ||
      !WriteAttribute(usbDevice / "devnum", deviceNumber.c_str()) ||
      (!place.serial.empty() && !WriteAttribute(usbDevice / "serial", place.serial.c_str()))) {
    // The error code's message is added only when a filesystem call failed, not when an attribute
    // write did.
    error = "cannot build the sysfs tree in " + root.string() + (ec ? ": " + ec.message() : "");
    return std::nullopt;
  }
  return tree;
}

SysfsTree::SysfsTree(SysfsTree&& other) noexcept
    : ttyFolder_(std::move(other.ttyFolder_)), usbFolder_(std::move(other.usbFolder_)) {
  other.ttyFolder_.clear();
  other.usbFolder_.clear();
}

SysfsTree::~SysfsTree() {
  std::error_code ec;
  if (!ttyFolder_.empty()) fs::remove_all(ttyFolder_, ec);
  if (!usbFolder_.empty()) fs::remove_all(usbFolder_, ec);
}

}  // namespace qmd
