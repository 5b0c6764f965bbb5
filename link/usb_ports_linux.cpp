// The ports recorded for a USB device, from sysfs: every tty whose device
// hangs below a USB device with the wanted idVendor and idProduct.

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "link/port_discovery.h"
#include "link/usb_id_text.h"
#include "update/input_file.h"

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

// The first line of a small attribute file, trimmed and lower-cased. The tree
// may be anyone's (QMD318_SYSFS): a FIFO or a device in it must not hang or
// flood discovery, so it goes through the input files' opener and only the
// first bytes are read.
std::optional<std::string> ReadAttribute(const fs::path& file) {
  const InputFile in = OpenInputFile(file.string());
  if (!in) return std::nullopt;
  std::array<char, 64> bytes{};
  const std::size_t count = std::fread(bytes.data(), 1, bytes.size(), in.get());
  std::string line(bytes.data(), count);
  line = line.substr(0, line.find('\n'));
  while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
  return LowerCase(line);
}

// Walks up from the tty's device (a USB interface, or a port below one) to the
// first folder that names a USB device, and reads its IDs.
std::optional<UsbIds> UsbIdsOfTty(const fs::path& ttyFolder, const fs::path& stopAt) {
  std::error_code error;
  fs::path folder = fs::canonical(ttyFolder / "device", error);
  if (error) return std::nullopt;
  for (; folder != stopAt && folder.has_relative_path(); folder = folder.parent_path()) {
    if (fs::exists(folder / "idVendor", error) && fs::exists(folder / "idProduct", error)) {
      auto vendor = ReadAttribute(folder / "idVendor");
      auto product = ReadAttribute(folder / "idProduct");
      if (!vendor || !product) return std::nullopt;
      return UsbIds{std::move(*vendor), std::move(*product)};
    }
  }
  return std::nullopt;
}

}  // namespace

int Usb_FindPorts(const std::string& idText, PortMarks& portMarks) {
  portMarks.fill(0);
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
    const std::optional<UsbIds> ids = UsbIdsOfTty(tty.path(), stopAt);
    if (!ids || ids->vendor != wanted->vendor || ids->product != wanted->product) continue;
    deviceKnown = true;
    const std::uint16_t portNumber = PortNumberOfTtyName(tty.path().filename().string());
    if (portNumber >= 1 && portNumber <= portMarks.size()) portMarks[portNumber - 1] = 1;
  }
  return deviceKnown ? 0 : -3;
}

}  // namespace qmd
