#pragma once
// A firmware file of either kind loaded into the image: the one place where
// the kind picks the loader.

#include <cstdint>
#include <span>
#include <string>

#include "base/update_log.h"
#include "image/firmware_image.h"
#include "image/firmware_kind.h"

namespace qmd {

enum class FirmwareLoad {
  Loaded,
  ConversionFailed,  // an S-record file that did not convert (the log says why)
  Blank,             // an S-record file that converted, but left the sent window all zero
  BinFailed,         // a raw file that could not be read or left the sent window all zero
  NoKind,            // FileKind::None: nothing was loaded
};

// Loads the file at `path` into `image` with the loader of `kind`
// (Sb_Convert_File or LoadBinFile). For an S-record file `onLineCount` (may
// be empty) hears the lines read, and `stored` (may be null) gets the offsets
// its records stored to.
FirmwareLoad LoadFirmwareFile(FileKind kind, const std::string& path, FirmwareImage& image,
                              UpdateLog& log, const LineCountSink& onLineCount = {},
                              StoredOffsets* stored = nullptr);

// The same over the file's bytes, read once already (for its hash); `path`
// names it in the log.
FirmwareLoad LoadFirmwareBytes(FileKind kind, std::span<const std::uint8_t> bytes,
                               const std::string& path, FirmwareImage& image, UpdateLog& log,
                               const LineCountSink& onLineCount = {});

}  // namespace qmd
