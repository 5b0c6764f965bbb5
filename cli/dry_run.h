#pragma once
// qmd318 update --dry-run: everything an update does before the erase
// question (control file, port, identification, firmware), then a report
// instead of the question. Nothing is erased or written, no log file is touched.

#include <cstdint>
#include <cstdio>

#include "image/firmware_image.h"
#include "trace/recording_device.h"
#include "update/update_command.h"

namespace qmd::cli {

// The image's part that an update sends: blocks 1 to 60.
inline constexpr std::uint32_t kSentWindowFirst = 0x9000;
inline constexpr std::uint32_t kSentWindowEnd = 0x18000;

struct WindowFigures {
  std::size_t nonZeroInside = 0;
  std::size_t nonZeroOutside = 0;  // loaded, but never sent
  std::uint32_t crc32 = 0;         // of the whole window, zlib's CRC-32
};

WindowFigures SentWindowFigures(const FirmwareImage& image);

// Prints the report on `out`; failures take the update's own boxes. Returns
// the exit status: 0 when an update would go ahead, 1 when it would not.
int RunDryRun(UpdateSession& session, const DeviceNamer& deviceName, std::FILE* out);

}  // namespace qmd::cli
