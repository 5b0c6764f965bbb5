#include <gtest/gtest.h>

#include <cstring>
#include <iomanip>
#include <memory>
#include <ostream>
#include <random>

#include "image/firmware_image.h"
#include "image_test_support.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/special_files.h"

namespace qmd {
namespace {

using test::Lines;
using test::Record;
using test::Sealed;

constexpr char kChecksumLine[] = "Sb_Convert_File: Check Sum Error";
constexpr char kAddressLine[] = "Sb_Convert_File: Data Address Error";
constexpr char kHeaderLine[] = "Sb_Convert_File: Data Line Header Error";
constexpr char kEndRecordLine[] = "Sb_Convert_File: End Record Error";

struct Patch {
  std::size_t offset;
  std::vector<std::uint8_t> bytes;
};

struct ConvertCase {
  const char* name;
  std::string text;
  int result;
  const char* logLine;  // nullptr: no line
  std::vector<Patch> expected;  // everything else must be zero
};

// A failing row as a reader wants it: its name, its text with the line ends
// and other control characters shown, and what it should give.
void PrintTo(const ConvertCase& c, std::ostream* os) {
  *os << c.name << ": \"";
  for (const char ch : c.text) {
    const auto byte = static_cast<unsigned char>(ch);
    if (ch == '\n') *os << "\\n";
    else if (ch == '\r') *os << "\\r";
    else if (byte < 0x20 || byte >= 0x7F) *os << "\\x" << std::hex << std::setw(2) << std::setfill('0') << unsigned{byte} << std::dec;
    else *os << ch;
  }
  *os << "\" -> " << c.result << ", " << (c.logLine != nullptr ? c.logLine : "no log line");
}

class ConvertFixture : public ::testing::Test {
 protected:
  // Earlier contents the conversion must clear, whatever its outcome.
  void SetUp() override { image_->bytes()[0x1234] = 0x5A; image_->bytes()[kImageSize - 1] = 0xA5; }

  int Convert(std::string_view text, std::vector<int>* counts = nullptr) {
    const std::string path = dir_.Write("firmware.mot", text);
    LineCountSink sink;
    if (counts != nullptr) sink = [counts](int n) { counts->push_back(n); };
    return Sb_Convert_File(path, *image_, log_, sink);
  }

  void ExpectImage(const std::vector<Patch>& patches) {
    std::vector<std::uint8_t> expected(kImageSize);
    for (const Patch& patch : patches) {
      std::copy(patch.bytes.begin(), patch.bytes.end(), expected.begin() + patch.offset);
    }
    const auto bytes = image_->bytes();
    const auto mismatch = std::mismatch(bytes.begin(), bytes.end(), expected.begin());
    EXPECT_EQ(mismatch.first, bytes.end())
        << "first difference at offset 0x" << std::hex << (mismatch.first - bytes.begin());
  }

  test::ScratchDir dir_{"qmd-image"};
  std::unique_ptr<FirmwareImage> image_ = std::make_unique<FirmwareImage>();
  UpdateLog log_;
};

class ConvertTable : public ConvertFixture, public ::testing::WithParamInterface<ConvertCase> {};

TEST_P(ConvertTable, ResultLogLineAndImage) {
  const ConvertCase& c = GetParam();
  EXPECT_EQ(Convert(c.text), c.result);
  if (c.logLine == nullptr) {
    EXPECT_TRUE(log_.lines().empty());
  } else {
    EXPECT_EQ(log_.lines(), std::vector<std::string>{c.logLine});
  }
  ExpectImage(c.expected);
}

// A file's bytes read once (for its hash) convert as the file itself does.
TEST_P(ConvertTable, BytesConvertAsTheFile) {
  const ConvertCase& c = GetParam();
  const auto* data = reinterpret_cast<const std::uint8_t*>(c.text.data());
  EXPECT_EQ(ConvertBytes({data, c.text.size()}, "firmware.mot", *image_, log_, {}), c.result);
  if (c.logLine == nullptr) {
    EXPECT_TRUE(log_.lines().empty());
  } else {
    EXPECT_EQ(log_.lines(), std::vector<std::string>{c.logLine});
  }
  ExpectImage(c.expected);
}

const std::string kEnd = Record(9, 0, {});
const std::string kOneByteAt0 = Record(1, 0, {0xAA});

INSTANTIATE_TEST_SUITE_P(
    Records, ConvertTable,
    ::testing::Values(
        ConvertCase{"HeaderAndEndOnly", Lines({Record(0, 0, {'h', 'd', 'r'}), kEnd}), 0, nullptr, {}},
        ConvertCase{"EmptyFile", "", -5, kEndRecordLine, {}},
        // A download cut at a line end: every record good, the end record missing.
        ConvertCase{"NoEndRecord", Lines({kOneByteAt0, Record(1, 1, {2})}), -5, kEndRecordLine,
                    {{0, {0xAA, 2}}}},
        ConvertCase{"EndRecordOnlyInForeignLine", Lines({kOneByteAt0, " " + kEnd, "s9030000FC"}), -5,
                    kEndRecordLine, {{0, {0xAA}}}},
        ConvertCase{"CutInsideALine", Lines({kOneByteAt0}) + Record(1, 1, {2, 3}).substr(0, 9), -2,
                    kChecksumLine, {{0, {0xAA}}}},
        ConvertCase{"EndRecordStartAddressAnything", Lines({kOneByteAt0, Record(8, 0xFFFFFF, {})}), 0,
                    nullptr, {{0, {0xAA}}}},
        ConvertCase{"S1S2S3Data",
                    Lines({Record(1, 0x9000, {1, 2, 3}), Record(2, 0x12345, {4, 5}),
                           Record(3, 0xABCDE, {6}), kEnd}),
                    0, nullptr, {{0x9000, {1, 2, 3}}, {0x12345, {4, 5}}, {0xABCDE, {6}}}},
        ConvertCase{"LaterRecordWinsOutOfOrder",
                    Lines({Record(1, 0x20, {1, 2, 3, 4}), Record(1, 0x10, {9}), Record(1, 0x22, {7, 8, 9}), kEnd}),
                    0, nullptr, {{0x10, {9}}, {0x20, {1, 2, 7, 8, 9}}}},
        ConvertCase{"CrLfAndLastLineWithoutLineEnd",
                    Lines({Record(1, 0, {1}), Record(1, 1, {2}), Record(1, 2, {3})}, "\r\n") + kEnd,
                    0, nullptr, {{0, {1, 2, 3}}}},
        ConvertCase{"LowerCaseHexDigits", Lines({Sealed("S1050010abCd"), kEnd}), 0, nullptr, {{0x10, {0xAB, 0xCD}}}},
        ConvertCase{"ForeignAndEmptyLinesSkipped",
                    Lines({"", "; comment", " " + kOneByteAt0, "s1 lower case, no checksum", "\x01\xff", kOneByteAt0, kEnd}),
                    0, nullptr, {{0, {0xAA}}}},
        ConvertCase{"NothingReadAfterEndRecord",
                    Lines({kOneByteAt0, Record(8, 0, {}), "S1FFFFFFFF", Record(1, 1, {1})}), 0, nullptr,
                    {{0, {0xAA}}}},
        ConvertCase{"S7EndsToo", Lines({Record(7, 0, {}), "S1 broken"}), 0, nullptr, {}},
        // srec_cat rejects S4 records and S5 counts that do not match; our rule ignores both.
        ConvertCase{"S4S5S6IgnoredWithGoodChecksum",
                    Lines({Sealed("S4030000"), Sealed("S5030099"), Sealed("S6040000FF"), kOneByteAt0, kEnd}), 0,
                    nullptr, {{0, {0xAA}}}},
        // Count, address and data all sound; only the checksum is one off.
        ConvertCase{"DataWithBadChecksum", Lines({"S1040000AA52", kEnd}), -2, kChecksumLine, {}},
        ConvertCase{"S5WithBadChecksum", Lines({kOneByteAt0, "S5030000FB"}), -2, kChecksumLine, {{0, {0xAA}}}},
        ConvertCase{"S0WithBadChecksum", Lines({"S00600004844521A", kOneByteAt0}), -2, kChecksumLine, {}},
        ConvertCase{"ChecksumBeforeTypeA", Lines({"S1030000FC", "SA030000FB"}), -2, kChecksumLine, {}},
        ConvertCase{"TypeAWithGoodChecksum", Lines({Sealed("SA030000"), kOneByteAt0}), -4, kHeaderLine, {}},
        ConvertCase{"TypeFLowerCase", Sealed("Sf030000"), -4, kHeaderLine, {}},
        ConvertCase{"TypeNotAHexDigit", Sealed("SZ030000"), -4, kHeaderLine, {}},
        ConvertCase{"LastImageOffset", Lines({Record(2, 0xFFFFF, {0x77}), kEnd}), 0, nullptr, {{0xFFFFF, {0x77}}}},
        ConvertCase{"TopOfImageFromS2", Lines({Record(2, 0xFFFF0, std::vector<std::uint8_t>(16, 0x11)), kEnd}), 0,
                    nullptr,
                    {{0xFFFF0, std::vector<std::uint8_t>(16, 0x11)}}},
        ConvertCase{"OneByteBeyondImage", Lines({kOneByteAt0, Record(2, 0xFFFFF, {1, 2})}), -3, kAddressLine,
                    {{0, {0xAA}}}},
        ConvertCase{"HighS3Address", Record(3, 0x80000000, {1}), -3, kAddressLine, {}},
        ConvertCase{"TopS3AddressNoWrap", Record(3, 0xFFFFFFFF, {1, 2}), -3, kAddressLine, {}},
        ConvertCase{"CountThreeStoresNothing", Lines({Sealed("S1030000"), kOneByteAt0, kEnd}), 0, nullptr,
                    {{0, {0xAA}}}},
        // A count must name exactly the pairs after it. One short would drop the
        // last data byte while the checksum, taken over the line, still matches.
        ConvertCase{"CountOneShort",
                    Lines({kOneByteAt0, Sealed("S1129010" + std::string(32, '5')), kEnd}), -2, kChecksumLine,
                    {{0, {0xAA}}}},
        ConvertCase{"CountRight", Lines({Sealed("S1139010" + std::string(32, '5')), kEnd}), 0, nullptr,
                    {{0x9010, std::vector<std::uint8_t>(16, 0x55)}}},
        ConvertCase{"CountShortS2", Lines({Sealed("S205000020112233"), kEnd}), -2, kChecksumLine, {}},
        ConvertCase{"CountShortS3", Lines({Sealed("S30600000020112233"), kEnd}), -2, kChecksumLine, {}},
        ConvertCase{"CountBelowAddress", Lines({kOneByteAt0, Sealed("S30100100003"), kEnd}), -2, kChecksumLine,
                    {{0, {0xAA}}}},
        // No last pair: a character lost or added, even when the single one left would match.
        ConvertCase{"OddLength", Lines({kOneByteAt0, "S1040000ECF", kEnd}), -2, kChecksumLine, {{0, {0xAA}}}},
        ConvertCase{"OddLengthWrongChecksum", "S1040000ECE\n", -2, kChecksumLine, {}},
        ConvertCase{"OddLengthHeaderRecord", Lines({kOneByteAt0, "S0030000F", kEnd}), -2, kChecksumLine,
                    {{0, {0xAA}}}},
        ConvertCase{"TrailingBlankMovesChecksum", Record(1, 0, {1}) + " \n", -2, kChecksumLine, {}},
        ConvertCase{"LoneS", Lines({"S"}), -2, kChecksumLine, {}},
        ConvertCase{"TypeOnly", Lines({"S1"}), -2, kChecksumLine, {}},
        ConvertCase{"NonHexInData", Lines({kOneByteAt0, "S1050000G1F9"}), -2, kChecksumLine, {{0, {0xAA}}}},
        ConvertCase{"NulInRecord", Lines({std::string("S105000\0" "01F9", 12)}), -2, kChecksumLine, {}},
        ConvertCase{"NonHexChecksum", Lines({"S1040000ECZZ"}), -2, kChecksumLine, {}},
        // A count the line cannot back fails: missing bytes are never made up.
        ConvertCase{"CountClaimsMoreDataThanLine", Sealed("S1100000AABB"), -2, kChecksumLine, {}},
        ConvertCase{"CountReachesChecksumPair", Sealed("S1050000AA"), -2, kChecksumLine, {}},
        ConvertCase{"AddressBeyondLine", Sealed("S30500"), -2, kChecksumLine, {}},
        ConvertCase{"CountOnlyLine", "S1FF\n", -2, kChecksumLine, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConvertFixture, MissingFileLogsPathAndClearsImage) {
  const std::string path = dir_.File("absent.mot");
  EXPECT_EQ(Sb_Convert_File(path, *image_, log_, {}), -1);
  EXPECT_EQ(log_.lines(), std::vector<std::string>{"Sb_Convert_File: File Open Error(" + path + ")"});
  ExpectImage({});
}

TEST_F(ConvertFixture, UnreadableFileIsNoSuccess) {
  const std::string path = dir_.File("");
  EXPECT_EQ(Sb_Convert_File(path, *image_, log_, {}), -1);
  EXPECT_EQ(log_.lines(), std::vector<std::string>{"Sb_Convert_File: File Open Error(" + path + ")"});
}

// Refused at the open, before a byte is read: none of these may hang or
// flood the update, and a huge file is no firmware even with good records.
TEST_F(ConvertFixture, OnlyRegularFilesOfSaneSize) {
  for (const test::Special kind : test::kAllSpecials) {
    const std::string path = dir_.File("special-" + std::to_string(static_cast<int>(kind)));
    test::MakeSpecial(path, kind, Lines({kOneByteAt0, kEnd}));
    log_.ClearLog();
    EXPECT_EQ(Sb_Convert_File(path, *image_, log_, {}), -1) << test::SpecialName(kind);
    EXPECT_EQ(log_.lines(), std::vector<std::string>{"Sb_Convert_File: File Open Error(" + path + ")"});
    ExpectImage({});
  }
}

struct CounterCase {
  int lines;
  int endAt;  // index of the S9 line
  std::vector<int> counts;
};

class LineCounter : public ConvertFixture, public ::testing::WithParamInterface<CounterCase> {};

// Every line is counted, also empty and foreign ones; the end record is counted too.
TEST_P(LineCounter, ReportsEveryFiveHundredLines) {
  const CounterCase& c = GetParam();
  std::vector<std::string> lines;
  for (int i = 0; i < c.lines; ++i) {
    lines.push_back(i == c.endAt ? kEnd : i % 3 == 0 ? "" : i % 3 == 1 ? "foreign" : kOneByteAt0);
  }
  std::vector<int> counts;
  EXPECT_EQ(Convert(Lines(lines), &counts), 0);
  EXPECT_EQ(counts, c.counts);
}

INSTANTIATE_TEST_SUITE_P(Lines, LineCounter,
                         ::testing::Values(CounterCase{1200, 1199, {0, 500, 1000}},
                                           CounterCase{500, 499, {0}}, CounterCase{501, 500, {0, 500}},
                                           CounterCase{1200, 500, {0, 500}},
                                           CounterCase{1200, 499, {0}}, CounterCase{1, 0, {0}}));

class LongLine : public ConvertFixture, public ::testing::WithParamInterface<std::size_t> {};

// A header record carries no count rule: a long one is summed and skipped,
// and the records around it still convert.
TEST_P(LongLine, ConvertsAndGoesOn) {
  std::string body = "S005010042";
  while (body.size() + 2 < GetParam()) body += "5A";
  const std::string line = Sealed(body);
  ASSERT_EQ(line.size(), GetParam());
  EXPECT_EQ(Convert(Lines({kOneByteAt0, line, Record(1, 0x200, {0x42}), kEnd}, "\r\n")), 0);
  EXPECT_TRUE(log_.lines().empty());
  ExpectImage({{0, {0xAA}}, {0x200, {0x42}}});
}

INSTANTIATE_TEST_SUITE_P(Lengths, LongLine, ::testing::Values(100'000, 262'144, 600'000));

// Beyond the reader's cap a record cannot be checked: it fails. A foreign line is still skipped.
TEST_F(ConvertFixture, LinesBeyondTheCap) {
  const std::string filler(17 * 1024 * 1024, '5');
  EXPECT_EQ(Convert(Lines({"x" + filler, kOneByteAt0, kEnd})), 0);
  ExpectImage({{0, {0xAA}}});
  EXPECT_EQ(Convert(Lines({Sealed("S0030000" + filler), kOneByteAt0, kEnd})), -2);
  EXPECT_EQ(log_.lines(), std::vector<std::string>{kChecksumLine});
}

TEST_F(ConvertFixture, BinaryGarbageNeverCrashes) {
  std::mt19937 random(318);
  for (std::size_t size : {std::size_t{1}, std::size_t{4096}, std::size_t{1} << 20}) {
    std::string bytes(size, '\0');
    for (char& byte : bytes) byte = static_cast<char>(random());
    // Records at every line start: the checksum test must meet the garbage.
    for (std::size_t i = 0; i < size; i += 61) bytes[i] = i % 2 ? '\n' : 'S';
    log_.ClearLog();
    const int result = Convert(bytes);
    EXPECT_LE(log_.lines().size(), 1u);
    EXPECT_NE(result, -1);
  }
}

// Only 0x9000 to 0x17FFF ever reach a logger: bytes elsewhere make no firmware.
TEST(ImageBlank, LooksAtTheSentWindowOnly) {
  auto image = std::make_unique<FirmwareImage>();
  EXPECT_TRUE(IsImageBlank(*image));
  const std::pair<std::size_t, bool> cases[] = {
      {0, true}, {0x8FFF, true}, {0x9000, false}, {0x10000, false}, {0x17FFF, false},
      {0x18000, true}, {kImageSize - 1, true}};
  for (const auto& [offset, blank] : cases) {
    image->Clear();
    image->bytes()[offset] = 1;
    EXPECT_EQ(IsImageBlank(*image), blank) << std::hex << offset;
  }
}

}  // namespace
}  // namespace qmd
