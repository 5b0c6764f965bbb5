// The ports recorded for a USB device, from sysfs: every tty whose device
// hangs below a USB device with the wanted idVendor and idProduct.

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/input_file.h"
#include "base/printable_text.h"
#include "link/port_discovery.h"
#include "link/port_names_linux.h"
#include "link/usb_id_text.h"

namespace qmd {
namespace {

namespace fs = std::filesystem;

std::string LowerCase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

fs::path SysfsRoot() {
  const char* root = std::getenv("QMD318_SYSFS");
  return root != nullptr && *root != '\0' ? root : "/sys";
}

// The first line of a small attribute file, trimmed. The tree may be anyone's
// (QMD318_SYSFS): a FIFO or a device in it must not hang or flood discovery,
// so it goes through the input files' opener and only the first bytes are read.
std::optional<std::string> ReadAttributeLine(const fs::path& file) {
  const InputFile in = OpenInputFile(file.string());
  if (!in) return std::nullopt;
  std::array<char, 128> bytes{};
  const std::size_t count = std::fread(bytes.data(), 1, bytes.size(), in.get());
  std::string line(bytes.data(), count);
  line = line.substr(0, line.find('\n'));
  while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
  return line;
}

// An attribute compared without regard to case (the USB IDs).
std::optional<std::string> ReadAttribute(const fs::path& file) {
  std::optional<std::string> line = ReadAttributeLine(file);
  if (!line) return std::nullopt;
  return LowerCase(std::move(*line));
}

// The USB device a tty belongs to: its folder and IDs.
struct UsbDeviceOfTty {
  fs::path folder;
  UsbIds ids;
};

// Walks up from the tty's device (a USB interface, or a port below one) to the
// first folder that names a USB device, and reads its IDs.
std::optional<UsbDeviceOfTty> UsbDeviceOf(const fs::path& ttyFolder, const fs::path& stopAt) {
  std::error_code error;
  fs::path folder = fs::canonical(ttyFolder / "device", error);
  if (error) return std::nullopt;
  for (; folder != stopAt && folder.has_relative_path(); folder = folder.parent_path()) {
    if (fs::exists(folder / "idVendor", error) && fs::exists(folder / "idProduct", error)) {
      auto vendor = ReadAttribute(folder / "idVendor");
      auto product = ReadAttribute(folder / "idProduct");
      if (!vendor || !product) return std::nullopt;
      return UsbDeviceOfTty{folder, UsbIds{std::move(*vendor), std::move(*product)}};
    }
  }
  return std::nullopt;
}

// Calls `found` with the port number and USB device folder of every tty of
// the device with this ID text. The result as Usb_FindPorts gives it.
int ForEachLoggerTty(const std::string& idText,
                     const std::function<void(std::uint16_t, const fs::path&)>& found) {
  const std::optional<UsbIds> wanted = ParseUsbIdText(idText);
  if (!wanted) return -2;

  const fs::path root = SysfsRoot();
  std::error_code error;
  const fs::path stopAt = fs::canonical(root, error);
  if (error) return -3;
  fs::directory_iterator ttys(root / "class" / "tty", error);
  if (error) return -3;

  bool deviceKnown = false;
  for (const fs::directory_entry& tty : ttys) {
    const std::optional<UsbDeviceOfTty> device = UsbDeviceOf(tty.path(), stopAt);
    if (!device || device->ids.vendor != wanted->vendor || device->ids.product != wanted->product) {
      continue;
    }
    deviceKnown = true;
    const std::uint16_t portNumber = PortNumberOfTtyName(tty.path().filename().string());
    if (portNumber >= 1 && portNumber <= 256) found(portNumber, device->folder);
  }
  return deviceKnown ? 0 : -3;
}

// An attribute as the device gave it (a serial number keeps its case).
std::string RawAttribute(const fs::path& file) {
  // A device names its own serial number: nothing it picks reaches a terminal
  // or a record as a control code (C1 ones included) or as broken UTF-8.
  return PrintableText(ReadAttributeLine(file).value_or(std::string()));
}

}  // namespace

int Usb_FindPorts(const std::string& idText, PortMarks& portMarks) {
  portMarks.fill(0);
  return ForEachLoggerTty(idText, [&portMarks](std::uint16_t portNumber, const fs::path&) {
    portMarks[portNumber - 1] = 1;
  });
}

// The USB device's folder is named by its place on the buses: "1-1.3.2" is
// port 2 of the hub on port 3 of the hub on port 1 of bus 1. Bus and device
// number together change whenever the device is plugged in again.
std::vector<UsbPortDetails> Usb_PortDetails(const std::string& idText) {
  std::vector<UsbPortDetails> details;
  ForEachLoggerTty(idText, [&details](std::uint16_t portNumber, const fs::path& folder) {
    UsbPortDetails port;
    port.portNumber = portNumber;
    port.location = folder.filename().string();
    port.serial = RawAttribute(folder / "serial");
    const std::string bus = RawAttribute(folder / "busnum");
    const std::string device = RawAttribute(folder / "devnum");
    if (!bus.empty() && !device.empty()) port.deviceId = bus + ":" + device;
    details.push_back(std::move(port));
  });
  std::sort(details.begin(), details.end(), [](const UsbPortDetails& a, const UsbPortDetails& b) {
    return a.portNumber < b.portNumber;
  });
  return details;
}

}  // namespace qmd
