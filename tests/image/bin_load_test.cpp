#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "image/firmware_image.h"
#include "image_test_support.h"
#include "tests/support/scratch_dir.h"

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
                         ::testing::Values(BinCase{"TenBytes", 10}, BinCase{"OneMiB", kImageSize},
                                           BinCase{"TwoMiB", 2 * kImageSize}),
                         [](const auto& info) { return std::string(info.param.name); });

// A load that leaves nothing to send must fail before the logger is erased.
TEST(BinLoadFailure, MissingEmptyAllZeroOrUnreadable) {
  test::ScratchDir dir{"qmd-image"};
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"missing", dir.File("absent.bin")},
      {"empty", dir.Write("empty.bin", "")},
      {"all zero", dir.Write("zero.bin", std::string(4096, '\0'))},
      {"directory", dir.File("")},
  };
  for (const auto& [name, path] : cases) {
    auto image = std::make_unique<FirmwareImage>();
    image->bytes()[5] = 0x11;
    EXPECT_FALSE(LoadBinFile(path, *image)) << name;
    EXPECT_TRUE(IsImageBlank(*image)) << name;
  }
}

}  // namespace
}  // namespace qmd
