/*
 * Picks the loader by file kind and folds each loader's outcome into one FirmwareLoad. An S-record
 * file is converted and then tested for a blank sent window, while the raw file's own loader
 * already refuses a blank window.
 */
#include "image/firmware_file.h"

namespace qmd {
namespace {

// A converted file that put nothing into the sent window: an all-zero image
// would be written as firmware.
FirmwareLoad BlankOrLoaded(const FirmwareImage& image) {
  return IsImageBlank(image) ? FirmwareLoad::Blank : FirmwareLoad::Loaded;
}

}  // namespace

FirmwareLoad LoadFirmwareFile(FileKind kind, const std::string& path, FirmwareImage& image,
                              UpdateLog& log, const LineCountSink& onLineCount,
                              StoredOffsets* stored) {
  switch (kind) {
    case FileKind::Mot: {
      // With a StoredOffsets, the converter also marks every offset a record wrote; without one,
      // the plain conversion runs.
      const int converted = stored != nullptr
                                ? ConvertWithStoredOffsets(path, image, log, onLineCount, *stored)
                                : Sb_Convert_File(path, image, log, onLineCount);
      if (converted < 0) return FirmwareLoad::ConversionFailed;
      return BlankOrLoaded(image);
    }
    case FileKind::Bin:
      return LoadBinFile(path, image) ? FirmwareLoad::Loaded : FirmwareLoad::BinFailed;
    case FileKind::None:
      break;
  }
  // Reached for FileKind::None, or for a value outside the enum, since the switch returns for Mot
  // and Bin.
  return FirmwareLoad::NoKind;
}

FirmwareLoad LoadFirmwareBytes(FileKind kind, std::span<const std::uint8_t> bytes,
                               const std::string& path, FirmwareImage& image, UpdateLog& log,
                               const LineCountSink& onLineCount) {
  switch (kind) {
    case FileKind::Mot:
      if (ConvertBytes(bytes, path, image, log, onLineCount) < 0) {
        return FirmwareLoad::ConversionFailed;
      }
      return BlankOrLoaded(image);
    case FileKind::Bin:
      return LoadBinBytes(bytes, image) ? FirmwareLoad::Loaded : FirmwareLoad::BinFailed;
    case FileKind::None:
      break;
  }
  return FirmwareLoad::NoKind;
}

}  // namespace qmd
