#include "resources/resource_image_files.h"

#include <limits>
#include <span>

#include "resources/little_endian.h"

namespace qmd {
namespace {

constexpr std::uint32_t kGroupHeaderSize = 6;
constexpr std::uint32_t kGroupEntrySize = 14;  // as stored in the resource
constexpr std::uint32_t kIcoEntrySize = 16;    // as stored in an .ico file
constexpr std::uint32_t kBmpFileHeaderSize = 14;

void PutU16(std::vector<std::uint8_t>& out, std::uint32_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  PutU16(out, value & 0xFFFF);
  PutU16(out, value >> 16);
}

// The bytes between the DIB's header and its pixels: colour masks and palette.
std::optional<std::uint64_t> ColourTableSize(std::span<const std::uint8_t> dib,
                                             std::uint32_t headerSize) {
  if (headerSize == 12) {  // BITMAPCOREHEADER: 3-byte palette entries
    const auto bits = ReadU16(dib, 10);
    if (!bits) return std::nullopt;
    return *bits <= 8 ? (std::uint64_t{1} << *bits) * 3 : 0;
  }
  if (headerSize < 40) return std::nullopt;
  const auto bits = ReadU16(dib, 14);
  const auto compression = ReadU32(dib, 16);
  const auto used = ReadU32(dib, 32);
  if (!bits || !compression || !used) return std::nullopt;
  std::uint64_t entries = *used;
  if (entries == 0 && *bits <= 8) entries = std::uint64_t{1} << *bits;
  std::uint64_t masks = 0;
  if (headerSize == 40 && *compression == 3) masks = 12;  // BI_BITFIELDS
  if (headerSize == 40 && *compression == 6) masks = 16;  // BI_ALPHABITFIELDS
  return masks + entries * 4;
}

}  // namespace

std::vector<std::uint8_t> LoadIconFile(const ResourceSource& source, std::uint16_t number) {
  const auto group = source.Find(ResourceType::GroupIcon, number);
  if (!group) return {};
  const auto type = ReadU16(*group, 2);
  const auto count = ReadU16(*group, 4);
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
    if (!bytes || bytes->empty()) continue;
    images.push_back({group->subspan(at, 8), *bytes});
  }
  if (images.empty()) return {};

  std::vector<std::uint8_t> file;
  PutU16(file, 0);
  PutU16(file, 1);
  PutU16(file, static_cast<std::uint32_t>(images.size()));
  std::uint64_t offset = kGroupHeaderSize + kIcoEntrySize * images.size();
  for (const Image& image : images) {
    if (offset + image.bytes.size() > std::numeric_limits<std::uint32_t>::max()) return {};
    file.insert(file.end(), image.entry.begin(), image.entry.end());
    PutU32(file, static_cast<std::uint32_t>(image.bytes.size()));
    PutU32(file, static_cast<std::uint32_t>(offset));
    offset += image.bytes.size();
  }
  for (const Image& image : images) file.insert(file.end(), image.bytes.begin(), image.bytes.end());
  return file;
}

std::vector<std::uint8_t> LoadBitmapFile(const ResourceSource& source, std::uint16_t number) {
  const auto dib = source.Find(ResourceType::Bitmap, number);
  if (!dib) return {};
  const auto headerSize = ReadU32(*dib, 0);
  if (!headerSize) return {};
  const auto table = ColourTableSize(*dib, *headerSize);
  const std::uint64_t pixels = std::uint64_t{*headerSize} + table.value_or(0);
  const std::uint64_t size = kBmpFileHeaderSize + dib->size();
  if (!table || pixels > dib->size() || size > std::numeric_limits<std::uint32_t>::max()) return {};

  std::vector<std::uint8_t> file{'B', 'M'};
  file.reserve(size);
  PutU32(file, static_cast<std::uint32_t>(size));
  PutU32(file, 0);
  PutU32(file, static_cast<std::uint32_t>(kBmpFileHeaderSize + pixels));
  file.insert(file.end(), dib->begin(), dib->end());
  return file;
}

}  // namespace qmd
