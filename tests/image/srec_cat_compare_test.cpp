// Our converter against Debian's srecord on files both read the same way.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <random>

#include "image/firmware_image.h"
#include "image_test_support.h"
#include "tests/support/scratch_dir.h"

namespace qmd {
namespace {

bool HaveSrecCat() { return std::system("command -v srec_cat >/dev/null 2>&1") == 0; }

// scripts/test.sh installs srecord and sets this: there its absence is a fault.
bool SrecCatRequired() {
  const char* required = std::getenv("QMD_REQUIRE_SREC_CAT");
  return required != nullptr && std::string(required) == "1";
}

struct GeneratedFile {
  const char* name;
  std::vector<int> types;  // record types to draw from
  bool ascending;
  const char* lineEnd;
};

std::string Generate(const GeneratedFile& shape, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<std::string> lines = {test::Record(0, 0, {'q', 'm', 'd'})};
  std::uint32_t next = 0x100;
  for (int i = 0; i < 3000; ++i) {
    const int type = shape.types[random() % shape.types.size()];
    const std::uint32_t limit = type == 1 ? 0x10000 : kImageSize;
    std::vector<std::uint8_t> data(1 + random() % 32);
    for (auto& byte : data) byte = static_cast<std::uint8_t>(random());
    std::uint32_t address = shape.ascending ? next : static_cast<std::uint32_t>(random() % limit);
    if (address + data.size() > limit) address = static_cast<std::uint32_t>(limit - data.size());
    next = address + static_cast<std::uint32_t>(data.size()) + random() % 8;
    lines.push_back(test::Record(type, address, data));
  }
  lines.push_back(test::Record(9, 0, {}));
  return test::Lines(lines, shape.lineEnd);
}

class SrecCatCompare : public ::testing::TestWithParam<GeneratedFile> {};

TEST_P(SrecCatCompare, SameImageByteForByte) {
  if (!HaveSrecCat()) {
    if (SrecCatRequired()) FAIL() << "srec_cat is missing, though the set-up installs srecord";
    GTEST_SKIP() << "srec_cat is not installed";
  }
  test::ScratchDir dir{"qmd-image"};
  const std::string input = dir.Write("fw.mot", Generate(GetParam(), 318));
  const std::string output = dir.File("fw.bin");
  // Overlapping records: srec_cat keeps the later byte when told to ignore the contradiction.
  const std::string command = "srec_cat '" + input +
                              "' -disable-sequence-warnings -redundant-bytes=ignore"
                              " -contradictory-bytes=ignore -o '" + output +
                              "' -binary 2>/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::string theirs = test::ReadFile(output);
  ASSERT_LE(theirs.size(), kImageSize);
  theirs.resize(kImageSize, '\0');

  auto image = std::make_unique<FirmwareImage>();
  UpdateLog log;
  ASSERT_EQ(Sb_Convert_File(input, *image, log, {}), 0);
  const auto ours = image->bytes();
  const auto mismatch = std::mismatch(ours.begin(), ours.end(), theirs.begin(),
                                      [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); });
  EXPECT_EQ(mismatch.first, ours.end()) << "first difference at 0x" << std::hex << (mismatch.first - ours.begin());
}

// Where srec_cat differs, our rules hold: it goes on after S7/S8/S9 and rejects
// S4 records and S5 count mismatches; those cases sit in the converter's table.
INSTANTIATE_TEST_SUITE_P(
    Files, SrecCatCompare,
    ::testing::Values(GeneratedFile{"S1Ascending", {1}, true, "\n"},
                      GeneratedFile{"S2OutOfOrderOverlapping", {2}, false, "\r\n"},
                      GeneratedFile{"S3OutOfOrderOverlapping", {3}, false, "\n"},
                      GeneratedFile{"MixedTypes", {1, 2, 3}, false, "\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qmd
