#pragma once
// The device ID text "vvvv-pppp" taken apart, as every platform's discovery reads it.

#include <optional>
#include <string>

namespace qmd {

struct UsbIds {
  std::string vendor;   // four characters, lower case
  std::string product;  // four characters, lower case
};

// Lower-cases the text and splits it at its first hyphen; nothing unless both
// parts are exactly four characters long.
std::optional<UsbIds> ParseUsbIdText(const std::string& idText);

}  // namespace qmd
