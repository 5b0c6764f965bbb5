/*
 * Checks the built-in text catalogue: messages 1000–1016 byte for byte, empty text for every other
 * number tried, the two-line quit question, placeholder filling by FillText, and the added texts
 * with their placeholders. The fixture sets the active resources to nullptr before and after each
 * test, so every LoadText call reads the built-in texts and no library activated elsewhere leaks
 * in.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "resources/catalogue.h"
#include "resources/resource_source.h"

namespace qmd {
namespace {

// Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), which gives one per code
// point; "é" (C3 A9) counts as 1.
std::size_t CountCodePoints(std::string_view utf8) {
  std::size_t count = 0;
  for (unsigned char byte : utf8) count += (byte & 0xC0) != 0x80;
  return count;
}

struct CatalogueRow {
  std::uint16_t number;
  std::string_view text;
};

constexpr CatalogueRow kExpected[] = {
    {1000, "QMD-318を1台だけUSB接続し、[アップデート]ボタンを押してください。"},
    {1001, "制御ファイルが異常です。"},
    {1002, "QMD-318 が接続されていません。TQMD-318をUSBでパソコンに接続してください。"},
    {1003, "QMD-318がパソコンに複数接続されています。QMD-318を1台だけUSB接続してください。"},
    {1004, "アップデート失敗"},
    {1005, "アップデート成功"},
    {1006, "バイナリ変換エラー"},
    {1007, "ファームウェアファイルエラー"},
    {1008, "アップデートを行うと記録データが消去されます。アップデートを続行しますか？"},
    {1009, "しばらくお待ちください。"},
    {1010, "現在、記録中です。記録を停止してアップデートを続行しますか？"},
    {1011, "記録停止エラー"},
    {1012, "検査モード移行エラー"},
    {1013, "メモリ消去失敗"},
    {1014, "ファームウェア書き込み失敗"},
    {1015, "アップデート処理中に終了すると、QMD-260LXは正常に動作しなくなります。\n終了しますか？"},
    {1016, "もう一度アップデートを行ってください。"},
};

class CatalogueTest : public ::testing::Test {
 protected:
  void SetUp() override { SetActiveResources(nullptr); }
  void TearDown() override { SetActiveResources(nullptr); }
};

TEST_F(CatalogueTest, BuiltinTextsAreByteExact) {
  for (const CatalogueRow& row : kExpected) {
    SCOPED_TRACE(row.number);
    EXPECT_EQ(LoadText(row.number), row.text);
  }
}

TEST_F(CatalogueTest, QuitQuestionIsTwoLines) {
  const std::string text = LoadText(msg::kConfirmQuit);
  // 40 code points up to and including the line feed, plus the 7 of the second line, give 47.
  EXPECT_EQ(CountCodePoints(text), 47u);
  const std::size_t lineFeed = text.find('\n');
  ASSERT_NE(lineFeed, std::string::npos);
  // A search past the first line feed must find nothing, so the text has exactly two lines.
  EXPECT_EQ(text.find('\n', lineFeed + 1), std::string::npos);
  EXPECT_EQ(CountCodePoints(text.substr(0, lineFeed + 1)), 40u);
  EXPECT_EQ(text.substr(lineFeed + 1), "終了しますか？");
}

TEST_F(CatalogueTest, NumbersOutsideTheCatalogueAreEmpty) {
  // The dialog, icon and bitmap numbers, 1017 just past the catalogue, and both ends of the range
  // all give empty text.
  for (std::uint16_t number : {0, 1, 102, 128, 129, 999, 1017, 1234, 65535}) {
    SCOPED_TRACE(number);
    EXPECT_EQ(LoadText(number), "");
  }
}

// The added texts are filled in at run time; what a library's text or an
// argument holds must never be expanded twice or read past the end.
TEST_F(CatalogueTest, FillTextReplacesEachPlaceholderOnce) {
  struct Case {
    std::string_view text;
    std::string expected;
  };
  // The second argument looks like a placeholder but is inserted as is. %3 and %9, past the two
  // arguments, become empty, while %0 stays literal. A lone or trailing percent sign stays, and in
  // %%1 the first percent sign is kept and %1 is expanded.
  const Case cases[] = {
      {"%1 is held by %2.", "COM7 is held by %2x."},
      {"%2%1%2", "%2x" "COM7" "%2x"},
      {"100% sure", "100% sure"},
      {"%0 %3 %9 end", "%0   end"},
      {"ends in %", "ends in %"},
      {"%%1", "%COM7"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(FillText(c.text, {"COM7", "%2x"}), c.expected);
  }
  // A library text of 30000 placeholders does not make a box of 30000 ports.
  std::string many;
  for (int i = 0; i < 30000; ++i) many += "%1";
  const std::string port(100, 'p');
  // The expected output is exactly 655 copies (65,500 bytes). So FillText stops expanding long
  // before 30,000 placeholders and drops the rest instead of leaving them as text.
  EXPECT_EQ(FillText(many, {port}), std::string(655 * 100, 'p'));
}

TEST_F(CatalogueTest, AddedTextsAreBuiltInWithTheirPlaceholders) {
  for (std::uint16_t number : {msg::kPortHeldBy, msg::kPortHeld, msg::kPortNotPermitted}) {
    SCOPED_TRACE(number);
    // No library is active here, so LoadAddedText and LoadText read the same built-in text.
    EXPECT_NE(LoadAddedText(number).find("%1"), std::string::npos);
    EXPECT_EQ(LoadAddedText(number), LoadText(number));
  }
  EXPECT_NE(LoadText(msg::kPortHeldBy).find("%2"), std::string::npos);
  EXPECT_NE(LoadText(msg::kPortJoinGroup).find("%2"), std::string::npos);
}

}  // namespace
}  // namespace qmd
