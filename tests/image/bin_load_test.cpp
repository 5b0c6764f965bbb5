#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "image/firmware_image.h"
#include "image_test_support.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/special_files.h"

namespace qmd {
namespace {

std::string Pattern(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + 1 + i / 251);
  return bytes;
}

struct BinCase {
  const char* name;
  std::size_t fileSize;  // the file holds Pattern(fileSize)
};

class BinLoad : public ::testing::TestWithParam<BinCase> {};

// An earlier firmware's bytes never survive a shorter raw load.
TEST_P(BinLoad, ImageHoldsTheFileHeadAndZerosBeyond) {
  test::ScratchDir dir{"qmd-image"};
  const std::string bytes = Pattern(GetParam().fileSize);
  const std::string path = dir.Write("fw.bin", bytes);
  auto image = std::make_unique<FirmwareImage>();
  image->bytes()[GetParam().fileSize % kImageSize] = 0xEE;
  image->bytes()[kImageSize - 1] = 0xEE;

  ASSERT_TRUE(LoadBinFile(path, *image));
  const std::size_t loaded = std::min(bytes.size(), kImageSize);
  std::string expected = bytes.substr(0, loaded);
  expected.resize(kImageSize, '\0');
  EXPECT_EQ(0, std::memcmp(image->bytes().data(), expected.data(), kImageSize));
}

INSTANTIATE_TEST_SUITE_P(Sizes, BinLoad,
                         ::testing::Values(BinCase{"ReachesTheFirstSentByte", 0x9001},
                                           BinCase{"OneMiB", kImageSize},
                                           BinCase{"TwoMiB", 2 * kImageSize}),
                         [](const auto& info) { return std::string(info.param.name); });

// A load that leaves nothing to send must fail before the logger is erased:
// only 0x9000 to 0x17FFF is ever sent, so a file that ends before it is empty
// as far as the logger goes.
TEST(BinLoadFailure, MissingEmptyAllZeroOrUnreadable) {
  test::ScratchDir dir{"qmd-image"};
  std::vector<std::pair<std::string, std::string>> cases = {
      {"missing", dir.File("absent.bin")},
      {"empty", dir.Write("empty.bin", "")},
      {"all zero", dir.Write("zero.bin", std::string(4096, '\0'))},
      {"ten bytes", dir.Write("ten.bin", Pattern(10))},
      {"36 KiB", dir.Write("short.bin", Pattern(0x9000))},
      {"zeros in the window", dir.Write("window.bin", Pattern(0x9000) + std::string(0xF000, '\0') +
                                                          Pattern(0x100))},
  };
  // Refused unread: a FIFO or /dev/zero would hang the update or fill it with zeros.
  for (const test::Special kind : test::kAllSpecials) {
    const std::string path = dir.File("special-" + std::to_string(static_cast<int>(kind)));
    test::MakeSpecial(path, kind, Pattern(kImageSize));
    cases.emplace_back(test::SpecialName(kind), path);
  }
  for (const auto& [name, path] : cases) {
    auto image = std::make_unique<FirmwareImage>();
    image->bytes()[5] = 0x11;
    EXPECT_FALSE(LoadBinFile(path, *image)) << name;
    EXPECT_TRUE(IsImageBlank(*image)) << name;
  }
}

}  // namespace
}  // namespace qmd
