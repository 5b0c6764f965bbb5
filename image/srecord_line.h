#pragma once
// One Motorola S-record line applied to the firmware image.

#include <cstdint>
#include <span>
#include <string_view>

#include "image/firmware_image.h"

namespace qmd {

enum class RecordOutcome {
  kContinue,       // stored, ignored, or not a record line
  kEnd,            // S7, S8 or S9: the conversion ends here
  kChecksumError,  // also a pair that is no hex pair, a line of odd length, or a data
                   // record whose count does not match its line
  kAddressError,
  kHeaderError,
};

// `line` comes without its line end. The image changes only on kContinue.
// `stored`, when given, gets the bit of each offset the record stores to.
RecordOutcome ApplyRecordLine(std::string_view line, std::span<std::uint8_t, kImageSize> image,
                              StoredOffsets* stored = nullptr);

}  // namespace qmd
