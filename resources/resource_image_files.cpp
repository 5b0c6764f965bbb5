/*
 * Rebuilds standalone .ico and .bmp files from icon-group and bitmap resources, and estimates the
 * memory the dialog's images would need once decoded. LoadIconFile walks the group directory and
 * pairs each entry's first 8 bytes with the icon resource its id names. It then writes an
 * icon-file header, 16-byte entries with offsets computed in order, and the image bytes in that
 * same order. LoadBitmapFile puts a 14-byte file header before the DIB, with a pixel offset taken
 * from ColourTableSize. DecodedImageBytes sums sizes read from image headers only.
 */
#include "resources/resource_image_files.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <set>
#include <span>

#include "resources/dialog_template.h"
#include "resources/little_endian.h"

namespace qmd {
namespace {

// Reserved word, type and image count, each 16 bits.
constexpr std::uint32_t kGroupHeaderSize = 6;
// Both entry layouts share their first 8 bytes, which are copied as they are. The resource follows
// them with a 4-byte size and a 2-byte image id at offset 12; the .ico entry has a 4-byte size and
// a 4-byte file offset instead.
constexpr std::uint32_t kGroupEntrySize = 14;  // as stored in the resource
constexpr std::uint32_t kIcoEntrySize = 16;    // as stored in an .ico file
constexpr std::uint32_t kBmpFileHeaderSize = 14;

// Low byte first; bits above 16 are dropped.
void PutU16(std::vector<std::uint8_t>& out, std::uint32_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

// Little-endian, as two 16-bit halves.
void PutU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  PutU16(out, value & 0xFFFF);
  PutU16(out, value >> 16);
}

// The bytes between the DIB's header and its pixels: colour masks and palette.
std::optional<std::uint64_t> ColourTableSize(std::span<const std::uint8_t> dib,
                                             std::uint32_t headerSize) {
  // The core header keeps its bit count at offset 10. For example, 8 bits gives 256 entries of 3
  // bytes, so 768 bytes.
  if (headerSize == 12) {  // BITMAPCOREHEADER: 3-byte palette entries
    const auto bits = ReadU16(dib, 10);
    if (!bits) return std::nullopt;
    return *bits <= 8 ? (std::uint64_t{1} << *bits) * 3 : 0;
  }
  // Header sizes other than 12 that are below 40 are not recognised, and nothing is returned.
  if (headerSize < 40) return std::nullopt;
  const auto bits = ReadU16(dib, 14);
  const auto compression = ReadU32(dib, 16);
  const auto used = ReadU32(dib, 32);
  if (!bits || !compression || !used) return std::nullopt;
  std::uint64_t entries = *used;
  // A used count of 0 means a full palette when there are 8 bits or fewer. For example, 4 bits
  // gives 16 entries of 4 bytes, so 64 bytes.
  if (entries == 0 && *bits <= 8) entries = std::uint64_t{1} << *bits;
  std::uint64_t masks = 0;
  // Only the 40-byte header is followed by separate masks; larger headers hold them inside. For
  // example, 32 bits with BI_BITFIELDS and used 0 gives 12 bytes.
  if (headerSize == 40 && *compression == 3) masks = 12;  // BI_BITFIELDS
  if (headerSize == 40 && *compression == 6) masks = 16;  // BI_ALPHABITFIELDS
  return masks + entries * 4;
}

// PNG stores its fields big-endian. Out of range reads as 0, so a truncated IHDR counts as no
// pixels.
std::uint64_t ReadBigU32(std::span<const std::uint8_t> bytes, std::size_t at) {
  if (!Fits(bytes, at, 4)) return 0;
  return std::uint64_t{bytes[at]} << 24 | std::uint64_t{bytes[at + 1]} << 16 |
         std::uint64_t{bytes[at + 2]} << 8 | bytes[at + 3];
}

// A negative DIB height marks a top-down image, so only its size matters. Working in 64 bits turns
// INT32_MIN into 2^31 without overflow.
std::uint64_t Magnitude(std::uint32_t twosComplement) {
  const auto value = static_cast<std::int32_t>(twosComplement);
  return value < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(value) : std::uint64_t(value);
}

// Width times height saturated well below overflow, then 4 bytes a pixel.
std::uint64_t PixelBytes(std::uint64_t width, std::uint64_t height) {
  constexpr std::uint64_t kHuge = std::uint64_t{1} << 40;
  return std::min(width, kHuge) * std::min(height, kHuge) * 4;
}

// A DIB as bitmaps and icons store it; an icon's height counts its mask too.
std::uint64_t DibBytes(std::span<const std::uint8_t> dib, bool icon) {
  const auto headerSize = ReadU32(dib, 0);
  if (!headerSize) return 0;
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  // The core header has 16-bit unsigned dimensions at 4 and 6; the others have signed 32-bit ones
  // at 4 and 8.
  if (*headerSize == 12) {
    width = ReadU16(dib, 4).value_or(0);
    height = ReadU16(dib, 6).value_or(0);
  } else {
    width = Magnitude(ReadU32(dib, 4).value_or(0));
    height = Magnitude(ReadU32(dib, 8).value_or(0));
  }
  // An icon DIB's height includes its AND mask. For example, 32 by 64 counts as 32 by 32, which is
  // 4096 bytes.
  return PixelBytes(width, icon ? height / 2 : height);
}

std::uint64_t IconImageBytes(std::span<const std::uint8_t> image) {
  static constexpr std::uint8_t kPng[] = {0x89, 'P', 'N', 'G'};
  // Signature, chunk length and chunk type take 16 bytes, so IHDR's width and height sit at 16 and
  // 20. For example, 256 by 256 gives 262144 bytes.
  if (image.size() >= 24 && std::equal(std::begin(kPng), std::end(kPng), image.begin())) {
    return PixelBytes(ReadBigU32(image, 16), ReadBigU32(image, 20));  // IHDR
  }
  return DibBytes(image, true);
}

std::uint64_t IconGroupBytes(const ResourceSource& source, std::uint16_t number) {
  const auto group = source.Find(ResourceType::GroupIcon, number);
  if (!group) return 0;
  std::uint64_t total = 0;
  const std::uint16_t count = ReadU16(*group, 4).value_or(0);
  for (std::uint32_t i = 0; i < count; ++i) {
    // For example, the third entry (i = 2) has its id at 6 + 28 + 12 = 46.
    const auto id = ReadU16(*group, kGroupHeaderSize + std::uint64_t{i} * kGroupEntrySize + 12);
    // The first entry that runs past the group's end stops the walk, since every later entry lies
    // further out.
    if (!id) break;
    if (const auto image = source.Find(ResourceType::Icon, *id)) total += IconImageBytes(*image);
  }
  return total;
}

}  // namespace

std::uint64_t DecodedImageBytes(const ResourceSource& source) {
  std::set<std::uint16_t> bitmaps;
  // The application icon is always counted, even when dialog 102 is missing or names no icon.
  std::set<std::uint16_t> icons{kAppIconId};
  if (const auto dialog = LoadDialogTemplate(source, kDialogLayoutId)) {
    for (const DialogItem& item : dialog->items) {
      // Only static controls whose text is a resource number name a picture; the style's type
      // field picks bitmap or icon.
      if (KindOf(item) != ControlKind::Static || !item.text.number) continue;
      const std::uint32_t type = item.style & win::kSsTypeMask;
      if (type == win::kSsBitmap) bitmaps.insert(*item.text.number);
      if (type == win::kSsIcon) icons.insert(*item.text.number);
    }
  }
  std::uint64_t total = 0;
  for (const std::uint16_t number : bitmaps) {
    if (const auto dib = source.Find(ResourceType::Bitmap, number)) total += DibBytes(*dib, false);
  }
  for (const std::uint16_t number : icons) total += IconGroupBytes(source, number);
  return total;
}

std::vector<std::uint8_t> LoadIconFile(const ResourceSource& source, std::uint16_t number) {
  const auto group = source.Find(ResourceType::GroupIcon, number);
  if (!group) return {};
  const auto type = ReadU16(*group, 2);
  const auto count = ReadU16(*group, 4);
  // Type 1 rejects cursor groups. A count of 0 gets through here but ends empty once no image is
  // collected.
  if (type != 1 || !count) return {};

  struct Image {
    std::span<const std::uint8_t> entry;  // width .. bit count, 8 bytes
    std::span<const std::uint8_t> bytes;
  };
  std::vector<Image> images;
  for (std::uint32_t i = 0; i < *count; ++i) {
    const std::uint64_t at = kGroupHeaderSize + std::uint64_t{i} * kGroupEntrySize;
    const auto id = ReadU16(*group, at + 12);
    if (!id) break;
    const auto bytes = source.Find(ResourceType::Icon, *id);
    // Missing or empty images are left out, and the header's count is taken from the images kept,
    // not from the group.
    if (!bytes || bytes->empty()) continue;
    images.push_back({group->subspan(at, 8), *bytes});
  }
  if (images.empty()) return {};

  std::vector<std::uint8_t> file;
  PutU16(file, 0);
  PutU16(file, 1);
  // At most 65535 images, because the count came from a 16-bit field.
  PutU16(file, static_cast<std::uint32_t>(images.size()));
  // The first image follows the header and all the entries. For example, two images start at 6 +
  // 32 = 38.
  std::uint64_t offset = kGroupHeaderSize + kIcoEntrySize * images.size();
  for (const Image& image : images) {
    // .ico sizes and offsets are 32-bit; any image that would end beyond that range gives an empty
    // result.
    if (offset + image.bytes.size() > std::numeric_limits<std::uint32_t>::max()) return {};
    file.insert(file.end(), image.entry.begin(), image.entry.end());
    PutU32(file, static_cast<std::uint32_t>(image.bytes.size()));
    PutU32(file, static_cast<std::uint32_t>(offset));
    offset += image.bytes.size();
  }
  // Written in the same order as the entries, so each offset computed above points at its own
  // image.
  for (const Image& image : images) file.insert(file.end(), image.bytes.begin(), image.bytes.end());
  return file;
}

std::vector<std::uint8_t> LoadBitmapFile(const ResourceSource& source, std::uint16_t number) {
  const auto dib = source.Find(ResourceType::Bitmap, number);
  if (!dib) return {};
  const auto headerSize = ReadU32(*dib, 0);
  if (!headerSize) return {};
  const auto table = ColourTableSize(*dib, *headerSize);
  // Offset of the pixel data within the DIB. For example, a 40-byte header at 8 bits with used 0
  // gives 40 + 1024 = 1064, and the file header's pixel offset becomes 1078.
  const std::uint64_t pixels = std::uint64_t{*headerSize} + table.value_or(0);
  const std::uint64_t size = kBmpFileHeaderSize + dib->size();
  // An unreadable colour table, a header and table that run past the resource, or a file too large
  // for the 32-bit size field give nothing.
  if (!table || pixels > dib->size() || size > std::numeric_limits<std::uint32_t>::max()) return {};

  std::vector<std::uint8_t> file{'B', 'M'};
  file.reserve(size);
  PutU32(file, static_cast<std::uint32_t>(size));
  // The two reserved 16-bit fields.
  PutU32(file, 0);
  PutU32(file, static_cast<std::uint32_t>(kBmpFileHeaderSize + pixels));
  file.insert(file.end(), dib->begin(), dib->end());
  return file;
}

}  // namespace qmd
