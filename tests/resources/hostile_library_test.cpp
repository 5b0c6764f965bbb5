// Damaged resource libraries: every truncation and every single-byte change
// of a real one reads without a crash or a read outside the file (run under
// AddressSanitizer), and what does not check out reads as missing.
#include <gtest/gtest.h>

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "resources/builtin_library.h"
#include "resources/dialog_template.h"
#include "resources/pe_resource_file.h"
#include "resources/resource_image_files.h"
#include "resources/resource_strings.h"

namespace qmd {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct Item {
  ResourceType type;
  std::uint16_t number;
};

// Every resource of the built-in library, icon images and string blocks included.
constexpr Item kItems[] = {
    {ResourceType::Dialog, 102}, {ResourceType::GroupIcon, 128}, {ResourceType::Bitmap, 129},
    {ResourceType::Icon, 1},     {ResourceType::Icon, 2},        {ResourceType::Icon, 3},
    {ResourceType::Icon, 4},     {ResourceType::String, 63},     {ResourceType::String, 64},
};

// Everything the program asks of a source, decoded.
struct Decoded {
  std::vector<std::optional<std::string>> texts;
  std::optional<DialogTemplate> dialog;
  Bytes icon;
  Bytes bitmap;
};

Decoded DecodeAll(const ResourceSource& source) {
  Decoded decoded;
  for (std::uint16_t number = 1000; number <= 1016; ++number) {
    decoded.texts.push_back(FindString(source, number));
  }
  decoded.dialog = LoadDialogTemplate(source, kDialogLayoutId);
  decoded.icon = LoadIconFile(source, kAppIconId);
  decoded.bitmap = LoadBitmapFile(source, kMakerBitmapId);
  return decoded;
}

Bytes Original() {
  const auto bytes = BuiltinLibraryBytes();
  return {bytes.begin(), bytes.end()};
}

TEST(HostileLibrary, EveryTruncationIsNoLibraryOrReadsWhole) {
  const Bytes original = Original();
  const PeResources whole = ViewPeResources(original);
  ASSERT_NE(whole.source, nullptr);

  std::size_t libraries = 0;
  for (std::size_t length = 0; length < original.size(); ++length) {
    const Bytes cut(original.begin(), original.begin() + static_cast<std::ptrdiff_t>(length));
    const PeResources read = ViewPeResources(cut);
    if (!read.source) {
      ASSERT_TRUE(read.problem == "not a Windows DLL" || read.problem == "truncated Windows DLL")
          << length << ": " << read.problem;
      continue;
    }
    ++libraries;
    // Only a cut past every section's data still reads, and then wholly.
    for (const Item& item : kItems) {
      const auto found = read.source->Find(item.type, item.number);
      const auto expected = whole.source->Find(item.type, item.number);
      ASSERT_TRUE(found.has_value()) << length;
      ASSERT_TRUE(std::equal(found->begin(), found->end(), expected->begin(), expected->end()));
    }
    DecodeAll(*read.source);
  }
  // The linker leaves nothing after the last section to cut away.
  EXPECT_EQ(libraries, 0u);
}

// Icon pixels are only ever copied, never parsed: changing them tells nothing.
bool IsIconPixel(const Bytes& file, std::size_t at) {
  const PeResources read = ViewPeResources(file);
  for (std::uint16_t number = 1; number <= 4; ++number) {
    const auto image = read.source->Find(ResourceType::Icon, number);
    const auto begin = static_cast<std::size_t>(image->data() - file.data());
    if (at >= begin + 40 && at < begin + image->size()) return true;
  }
  return false;
}

TEST(HostileLibrary, EverySingleByteChangeReadsWithoutFault) {
  const Bytes original = Original();
  std::size_t readable = 0;
  Bytes changed = original;
  for (std::size_t at = 0; at < original.size(); ++at) {
    if (IsIconPixel(original, at)) continue;
    for (const std::uint8_t value : {0x00, 0x80, 0xFF}) {
      changed[at] = value;
      const PeResources read = ViewPeResources(changed);
      if (read.source) {
        ++readable;
        DecodeAll(*read.source);
      }
    }
    changed[at] = original[at];
  }
  EXPECT_GT(readable, original.size() / 4);
}

// The offset of resource (type, number) inside the file.
std::size_t OffsetOf(const Bytes& file, ResourceType type, std::uint16_t number) {
  const PeResources read = ViewPeResources(file);
  const auto bytes = read.source->Find(type, number);
  return static_cast<std::size_t>(bytes->data() - file.data());
}

void Put16(Bytes& file, std::size_t at, std::uint16_t value) {
  file[at] = static_cast<std::uint8_t>(value);
  file[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

void Put32(Bytes& file, std::size_t at, std::uint32_t value) {
  Put16(file, at, static_cast<std::uint16_t>(value));
  Put16(file, at + 2, static_cast<std::uint16_t>(value >> 16));
}

TEST(HostileLibrary, FieldsThatClaimTooMuchReadAsMissing) {
  const Bytes original = Original();

  {  // A string length past its block (992-1007): that block's strings are gone.
    Bytes file = original;
    Put16(file, OffsetOf(file, ResourceType::String, 63), 0xFFFF);
    const Decoded decoded = DecodeAll(*ViewPeResources(file).source);
    EXPECT_FALSE(decoded.texts[0].has_value());
    EXPECT_FALSE(decoded.texts[7].has_value());
    EXPECT_EQ(decoded.texts[9], "しばらくお待ちください。");
  }
  {  // A dialog claiming 65535 controls.
    Bytes file = original;
    Put16(file, OffsetOf(file, ResourceType::Dialog, 102) + 16, 0xFFFF);
    EXPECT_FALSE(DecodeAll(*ViewPeResources(file).source).dialog.has_value());
  }
  {  // A dialog whose texts never end.
    Bytes file = original;
    const std::size_t at = OffsetOf(file, ResourceType::Dialog, 102);
    const std::size_t size = ViewPeResources(file).source->Find(ResourceType::Dialog, 102)->size();
    for (std::size_t i = at + 26; i < at + size; ++i) file[i] = 'A';
    EXPECT_FALSE(DecodeAll(*ViewPeResources(file).source).dialog.has_value());
  }
  {  // An icon group claiming 65535 images keeps the four it has.
    Bytes file = original;
    Put16(file, OffsetOf(file, ResourceType::GroupIcon, 128) + 4, 0xFFFF);
    const Bytes icon = DecodeAll(*ViewPeResources(file).source).icon;
    ASSERT_GE(icon.size(), 6u);
    EXPECT_EQ(icon[4], 4);
  }
  {  // A palette larger than the bitmap.
    Bytes file = original;
    Put32(file, OffsetOf(file, ResourceType::Bitmap, 129) + 32, 0xFFFFFFFF);
    EXPECT_TRUE(DecodeAll(*ViewPeResources(file).source).bitmap.empty());
  }
  {  // A bitmap header of a size no bitmap has.
    Bytes file = original;
    Put32(file, OffsetOf(file, ResourceType::Bitmap, 129), 20);
    EXPECT_TRUE(DecodeAll(*ViewPeResources(file).source).bitmap.empty());
  }
}

}  // namespace
}  // namespace qmd
