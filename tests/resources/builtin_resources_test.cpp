// The built-in resources as compiled from the resource script: dialog 102
// exactly as the layout table gives it, icon 128 and bitmap 129.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "resources/dialog_template.h"
#include "resources/little_endian.h"
#include "resources/resource_image_files.h"
#include "resources/resource_source.h"

namespace qmd {
namespace {

// The Win32 child-window style bit; every expected control gets it through base below.
constexpr std::uint32_t kChild = 0x40000000;
// The push-button type is zero, so OR-ing it in changes no bit. It marks the first button as a
// plain push button, as opposed to the default push button in the last row.
constexpr std::uint32_t kBsPushButton = 0;

// One expected control of dialog 102. It is compared field by field against the decoded DialogItem
// at the same index.
struct ControlRow {
  ControlKind kind;
  std::int32_t id;
  NameOrNumber text;
  std::int16_t x, y, cx, cy;
  std::uint32_t style;
};

TEST(BuiltinResources, Dialog102IsTheLayoutTable) {
  const auto dialog = LoadDialogTemplate(BuiltinResources(), kDialogLayoutId);
  ASSERT_TRUE(dialog.has_value());
  EXPECT_TRUE(dialog->extended);
  // Exact equality, so an extra style bit fails the test as surely as a missing one.
  EXPECT_EQ(dialog->style, win::kWsPopup | win::kWsVisible | win::kWsCaption | win::kDsModalFrame |
                               win::kDsSetFont);
  EXPECT_EQ(dialog->style & win::kWsSysMenu, 0u) << "no system menu";
  EXPECT_EQ(dialog->exStyle, win::kWsExAppWindow);
  // Packing the four numbers into vectors makes a failure print the whole rectangle at once.
  EXPECT_EQ((std::vector<int>{dialog->x, dialog->y, dialog->cx, dialog->cy}),
            (std::vector<int>{0, 0, 213, 96}));
  EXPECT_EQ(dialog->title, "");
  // A default NameOrNumber stands for no menu.
  EXPECT_EQ(dialog->menu, NameOrNumber{});
  EXPECT_TRUE(dialog->hasFont);
  EXPECT_EQ(dialog->typeface, "MS UI Gothic");
  EXPECT_EQ(dialog->pointSize, 9);
  EXPECT_EQ(dialog->weight, 400);
  EXPECT_FALSE(dialog->italic);

  const std::uint32_t base = kChild | win::kWsVisible;
  // Rows are in template order because items are compared by index. The picture row's text is the
  // number 129 rather than a name, pointing at the bitmap checked below. The label rows that no
  // code addresses use id -1.
  const ControlRow expected[] = {
      {ControlKind::Button, 1000, {std::nullopt, "アップデート"}, 7, 7, 63, 18,
       base | win::kWsTabStop | kBsPushButton},
      {ControlKind::Static, 1003, {std::nullopt, "---"}, 110, 7, 96, 8,
       base | win::kWsGroup | win::kSsRight},
      {ControlKind::ProgressBar, 1001, {}, 7, 33, 199, 14, base | win::kWsBorder},
      {ControlKind::Static, 1002, {std::nullopt, "---"}, 7, 54, 199, 18,
       base | win::kWsGroup | win::kSsLeft},
      {ControlKind::Static, -1, {129, ""}, 7, 79, 23, 10, base | win::kSsBitmap},
      {ControlKind::Static, -1, {std::nullopt, "Norvale Instruments"}, 34, 81, 72, 8,
       base | win::kWsGroup | win::kSsLeft},
      {ControlKind::Button, 1, {std::nullopt, "閉じる"}, 156, 73, 50, 16,
       base | win::kWsTabStop | win::kBsDefPushButton},
  };
  // Fatal, so the loop below never indexes past the decoded items.
  ASSERT_EQ(dialog->items.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    // Traces the 1-based row number, so a failure names the control.
    SCOPED_TRACE(i + 1);
    const DialogItem& item = dialog->items[i];
    const ControlRow& row = expected[i];
    EXPECT_EQ(KindOf(item), row.kind);
    EXPECT_EQ(item.id, row.id);
    EXPECT_EQ(item.text, row.text);
    EXPECT_EQ((std::vector<int>{item.x, item.y, item.cx, item.cy}),
              (std::vector<int>{row.x, row.y, row.cx, row.cy}));
    EXPECT_EQ(item.style, row.style);
  }
}

TEST(BuiltinResources, IconHasFourSizesAt32Bits) {
  const std::vector<std::uint8_t> ico = LoadIconFile(BuiltinResources(), kAppIconId);
  const std::span<const std::uint8_t> file(ico);
  // Offset 4 of the icon file header is the image count. The 16-byte directory entries follow the
  // 6-byte header.
  ASSERT_EQ(ReadU16(file, 4), 4);
  std::vector<int> sizes;
  for (int i = 0; i < 4; ++i) {
    // Entry i starts at 6 + 16 * i; for example, the third entry (i = 2) starts at 38.
    const std::size_t entry = 6 + 16 * i;
    // In the icon format a width byte of 0 means 256 pixels, so it is mapped before the sizes are
    // compared.
    sizes.push_back(file[entry] == 0 ? 256 : file[entry]);
    EXPECT_EQ(file[entry], file[entry + 1]);
    // Bytes 6-7 of an entry hold the bit count, and bytes 12-15 hold the image's file offset,
    // which is read next.
    EXPECT_EQ(ReadU16(file, entry + 6), 32);
    // The image itself: a DIB of the same size and depth, after the entries.
    const auto offset = ReadU32(file, entry + 12);
    ASSERT_TRUE(offset.has_value());
    // A DIB header begins at the image's offset. Its width at +4 and its bit count at +14 must
    // agree with the directory entry.
    EXPECT_EQ(ReadU32(file, *offset + 4), static_cast<std::uint32_t>(sizes.back()));
    EXPECT_EQ(ReadU16(file, *offset + 14), 32);
  }
  // Sorted because the check does not depend on the directory order of the four sizes.
  std::sort(sizes.begin(), sizes.end());
  EXPECT_EQ(sizes, (std::vector<int>{16, 24, 32, 48}));
}

TEST(BuiltinResources, BitmapIs40By15With256Colours) {
  const std::vector<std::uint8_t> bmp = LoadBitmapFile(BuiltinResources(), kMakerBitmapId);
  const std::span<const std::uint8_t> file(bmp);
  // With more than 54 bytes, the 14-byte file header and the 40-byte info header read in range.
  ASSERT_GT(file.size(), 54u);
  EXPECT_EQ(file[0], 'B');
  EXPECT_EQ(file[1], 'M');
  EXPECT_EQ(ReadU32(file, 2), file.size());
  EXPECT_EQ(ReadU32(file, 14 + 4), 40u);  // width
  EXPECT_EQ(ReadU32(file, 14 + 8), 15u);  // height, bottom-up
  EXPECT_EQ(ReadU16(file, 14 + 14), 8);   // bits per pixel
  EXPECT_EQ(ReadU32(file, 14 + 16), 0u);  // uncompressed
  EXPECT_EQ(ReadU32(file, 14 + 32), 256u);
  // Pixels start after the headers and 256 palette entries; rows of 40 bytes.
  EXPECT_EQ(ReadU32(file, 10), 14u + 40u + 256u * 4u);
  // At 8 bits per pixel a 40-pixel row takes 40 bytes, already a multiple of 4, so there is no
  // padding: 1078 + 40 * 15 = 1678 bytes.
  EXPECT_EQ(file.size(), 14u + 40u + 256u * 4u + 40u * 15u);
}

// Lookups match on type and number together, so a number valid for one type finds nothing under
// another.
TEST(BuiltinResources, KindsAndNumbersAreKeptApart) {
  const ResourceSource& builtin = BuiltinResources();
  EXPECT_TRUE(builtin.Find(ResourceType::Dialog, kDialogLayoutId).has_value());
  EXPECT_FALSE(builtin.Find(ResourceType::Dialog, kAppIconId).has_value());
  EXPECT_FALSE(builtin.Find(ResourceType::Bitmap, kDialogLayoutId).has_value());
  EXPECT_FALSE(builtin.Find(ResourceType::GroupIcon, kMakerBitmapId).has_value());
  // The file loaders return an empty vector when the number names a resource of another kind.
  EXPECT_TRUE(LoadIconFile(builtin, kMakerBitmapId).empty());
  EXPECT_TRUE(LoadBitmapFile(builtin, kAppIconId).empty());
}

}  // namespace
}  // namespace qmd
