/*
 * Builds Windows icons and device-independent bitmaps from a resource source's bytes. For an icon,
 * the group directory is checked whole, the system picks the best image id, and that image's bytes
 * become the icon. For a bitmap, the file form's header is checked and its pixels are copied into
 * a new section.
 */
#include "app/win32/resource_images.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "resources/little_endian.h"
#include "resources/resource_image_files.h"

namespace qmd {
namespace {

constexpr std::uint32_t kGroupHeaderSize = 6;
constexpr std::uint32_t kGroupEntrySize = 14;
constexpr std::uint32_t kBmpFileHeaderSize = 14;
constexpr DWORD kIconFormatVersion = 0x00030000;

}  // namespace

UniqueIcon CreateIconFromSource(const ResourceSource& source, std::uint16_t group, int width,
                                int height) {
  const auto directory = source.Find(ResourceType::GroupIcon, group);
  if (!directory) return nullptr;
  // The count is at offset 4 of the group header; for example, 2 entries need 6 + 2 × 14 = 34
  // bytes.
  const auto count = ReadU16(*directory, 4);
  // The system reads every entry the header counts: they must all be there.
  if (!count || *count == 0 ||
      directory->size() < kGroupHeaderSize + std::size_t{*count} * kGroupEntrySize) {
    return nullptr;
  }
  // The API takes a writable pointer, so it gets a copy rather than the source's bytes.
  std::vector<BYTE> copy(directory->begin(), directory->end());
  const int id = LookupIconIdFromDirectoryEx(copy.data(), TRUE, width, height, LR_DEFAULTCOLOR);
  // Icon ids are 16-bit, so any other value cannot be looked up in the source.
  if (id <= 0 || id > 0xFFFF) return nullptr;
  const auto image = source.Find(ResourceType::Icon, static_cast<std::uint16_t>(id));
  if (!image || image->empty()) return nullptr;
  std::vector<BYTE> bytes(image->begin(), image->end());
  return UniqueIcon(CreateIconFromResourceEx(bytes.data(), static_cast<DWORD>(bytes.size()), TRUE,
                                             kIconFormatVersion, width, height,
                                             LR_DEFAULTCOLOR));
}

UniqueBitmap CreateBitmapFromSource(const ResourceSource& source, std::uint16_t number) {
  // The file form has the pixels' offset worked out and checked.
  const std::vector<std::uint8_t> file = LoadBitmapFile(source, number);
  const auto pixelsAt = ReadU32(file, 10);
  const auto headerSize = ReadU32(file, kBmpFileHeaderSize);
  if (!pixelsAt || !headerSize || *headerSize < sizeof(BITMAPINFOHEADER)) return nullptr;

  BITMAPINFOHEADER header;
  std::memcpy(&header, file.data() + kBmpFileHeaderSize, sizeof header);
  // Run-length pixels would need a decoder the section does not have.
  if (header.biCompression != BI_RGB && header.biCompression != BI_BITFIELDS) return nullptr;
  if (header.biWidth <= 0 || header.biHeight == 0 || header.biPlanes != 1) return nullptr;
  // Rows are padded to 4 bytes: width 100 at 24 bits gives (2400 + 31) / 32 × 4 = 300 bytes a row.
  const std::uint64_t stride = ((std::uint64_t{static_cast<std::uint32_t>(header.biWidth)} *
                                     header.biBitCount + 31) / 32) * 4;
  // A negative height marks a top-down bitmap and counts the same, so 50 rows of 300 make 15000
  // bytes.
  const std::uint64_t pixelBytes = stride * static_cast<std::uint64_t>(std::llabs(header.biHeight));
  if (pixelBytes == 0 || *pixelsAt + pixelBytes > file.size()) return nullptr;

  void* bits = nullptr;
  const auto* info = reinterpret_cast<const BITMAPINFO*>(file.data() + kBmpFileHeaderSize);
  // The section reads the header and any colour table as they follow in the file.
  UniqueBitmap bitmap(CreateDIBSection(nullptr, info, DIB_RGB_COLORS, &bits, nullptr, 0));
  if (!bitmap || bits == nullptr) return nullptr;
  std::memcpy(bits, file.data() + *pixelsAt, pixelBytes);
  return bitmap;
}

}  // namespace qmd
