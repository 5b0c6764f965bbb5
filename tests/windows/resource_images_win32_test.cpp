// The dialog's icon and picture made from resource bytes as the Win32 view
// makes them: the built-in ones, and bytes that would make the system read
// past them.

#include <windows.h>

#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/win32/resource_images.h"
#include "resources/resource_source.h"

namespace qmd {
namespace {

// Resources held in memory, some copied from the built-in source.
class MemorySource final : public ResourceSource {
 public:
  void Put(ResourceType type, std::uint16_t number, std::vector<std::uint8_t> bytes) {
    resources_[{type, number}] = std::move(bytes);
  }
  void Copy(ResourceType type, std::uint16_t number) {
    const auto bytes = BuiltinResources().Find(type, number);
    ASSERT_TRUE(bytes.has_value());
    Put(type, number, {bytes->begin(), bytes->end()});
  }
  std::vector<std::uint8_t>& At(ResourceType type, std::uint16_t number) {
    return resources_.at({type, number});
  }
  std::optional<std::span<const std::uint8_t>> Find(ResourceType type,
                                                    std::uint16_t number) const override {
    const auto found = resources_.find({type, number});
    if (found == resources_.end()) return std::nullopt;
    return std::span<const std::uint8_t>(found->second);
  }

 private:
  std::map<std::pair<ResourceType, std::uint16_t>, std::vector<std::uint8_t>> resources_;
};

SIZE IconSize(HICON icon) {
  ICONINFO info{};
  if (!GetIconInfo(icon, &info)) return {0, 0};
  BITMAP colour{};
  GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof colour, &colour);
  if (info.hbmColor) DeleteObject(info.hbmColor);
  if (info.hbmMask) DeleteObject(info.hbmMask);
  return {colour.bmWidth, colour.bmHeight};
}

TEST(ResourceImages, BuiltinIconAtEachSizeTheWindowAsksFor) {
  for (const int size : {16, 24, 32, 48}) {
    const UniqueIcon icon = CreateIconFromSource(BuiltinResources(), kAppIconId, size, size);
    ASSERT_TRUE(icon) << size;
    const SIZE got = IconSize(icon.get());
    EXPECT_EQ(got.cx, size);
    EXPECT_EQ(got.cy, size);
  }
}

TEST(ResourceImages, BuiltinPictureIsTheFortyByFifteenBitmap) {
  const UniqueBitmap bitmap = CreateBitmapFromSource(BuiltinResources(), kMakerBitmapId);
  ASSERT_TRUE(bitmap);
  DIBSECTION section{};
  ASSERT_EQ(GetObjectW(bitmap.get(), sizeof section, &section), static_cast<int>(sizeof section));
  EXPECT_EQ(section.dsBm.bmWidth, 40);
  EXPECT_EQ(section.dsBm.bmHeight, 15);
  EXPECT_EQ(section.dsBm.bmBitsPixel, 8);
  // The pixels are the resource's, not a blank section.
  const auto resource = BuiltinResources().Find(ResourceType::Bitmap, kMakerBitmapId);
  ASSERT_TRUE(resource.has_value());
  // Header and 256-entry palette, then rows of 40 bytes.
  constexpr std::size_t kPixelsAt = 40 + 256 * 4;
  constexpr std::size_t kPixelBytes = 40 * 15;
  ASSERT_GE(resource->size(), kPixelsAt + kPixelBytes);
  EXPECT_EQ(std::memcmp(section.dsBm.bmBits, resource->data() + kPixelsAt, kPixelBytes), 0);
}

TEST(ResourceImages, MissingOrBrokenResourcesGiveNoImage) {
  MemorySource empty;
  EXPECT_FALSE(CreateIconFromSource(empty, kAppIconId, 32, 32));
  EXPECT_FALSE(CreateBitmapFromSource(empty, kMakerBitmapId));

  // A group that counts more images than it holds.
  MemorySource shortGroup;
  shortGroup.Copy(ResourceType::GroupIcon, kAppIconId);
  shortGroup.At(ResourceType::GroupIcon, kAppIconId)[4] = 200;
  EXPECT_FALSE(CreateIconFromSource(shortGroup, kAppIconId, 32, 32));

  // A group whose images are missing.
  MemorySource noImages;
  noImages.Copy(ResourceType::GroupIcon, kAppIconId);
  EXPECT_FALSE(CreateIconFromSource(noImages, kAppIconId, 32, 32));

  // Pixels cut short, and run-length pixels.
  MemorySource cut;
  cut.Copy(ResourceType::Bitmap, kMakerBitmapId);
  cut.At(ResourceType::Bitmap, kMakerBitmapId).resize(40 + 256 * 4 + 100);
  EXPECT_FALSE(CreateBitmapFromSource(cut, kMakerBitmapId));
  MemorySource rle;
  rle.Copy(ResourceType::Bitmap, kMakerBitmapId);
  rle.At(ResourceType::Bitmap, kMakerBitmapId)[16] = BI_RLE8;
  EXPECT_FALSE(CreateBitmapFromSource(rle, kMakerBitmapId));
}

}  // namespace
}  // namespace qmd
