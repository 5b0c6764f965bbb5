#pragma once
// The control file Update318Mng.txt and the settings it gives.

#include <cstdint>
#include <span>
#include <string>

#include "image/firmware_kind.h"

namespace qmd {

inline constexpr const char* kControlFileName = "Update318Mng.txt";

struct ControlSettings {
  std::string title;             // "#TT": dialog caption, caption of every box
  std::string versionLabel;      // "#PV"
  FileKind fileKind = FileKind::None;  // "#FK": "BIN" or "MOT"
  std::string firmwareFileName;  // "#FN", relative to the program directory
  std::string logFileName;       // "#LG"; empty: no log file
};

// Resets `settings`, then fills it from the file at `path`. Returns 0 when a
// firmware file name and a file kind were found, -1 otherwise (also when the
// file cannot be opened). Shows nothing.
int ReadControlFile(const std::string& path, ControlSettings& settings);
// The same over the file's bytes, read once already (for its hash).
int ReadControlBytes(std::span<const std::uint8_t> bytes, ControlSettings& settings);

}  // namespace qmd
