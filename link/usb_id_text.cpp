/*
 * Formats the logger's own USB IDs as "vvvv-pppp" text and parses such text back into lower-case
 * vendor and product parts.
 */
#include "link/usb_id_text.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "link/port_discovery.h"

namespace qmd {
namespace {

constexpr std::size_t kIdPartLength = 4;

}  // namespace

std::string LoggerIdText() {
  char text[10];
  // Nine characters and the terminator fill the buffer exactly when each ID fits in four hex
  // digits; %x writes lower case, as ParseUsbIdText yields.
  std::snprintf(text, sizeof text, "%04x-%04x", kLoggerVendorId, kLoggerProductId);
  return text;
}

std::optional<UsbIds> ParseUsbIdText(const std::string& idText) {
  std::string lower = idText;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const std::size_t hyphen = lower.find('-');
  if (hyphen == std::string::npos) return std::nullopt;
  // Only the first hyphen splits: "0403-60-01" gives the product "60-01", five characters, and is
  // refused.
  UsbIds ids{lower.substr(0, hyphen), lower.substr(hyphen + 1)};
  if (ids.vendor.size() != kIdPartLength || ids.product.size() != kIdPartLength) {
    return std::nullopt;
  }
  return ids;
}

}  // namespace qmd
