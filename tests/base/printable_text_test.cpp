// Text from outside made printable: each kind of control escaped, readable
// text kept as it is.

#include <gtest/gtest.h>

#include <string>

#include "base/printable_text.h"
#include "tests/support/raw_controls.h"

namespace qmd {
namespace {

TEST(PrintableText, EscapesWhatATerminalWouldObeyAndKeepsTheRest) {
  const struct {
    std::string text;
    std::string field;  // PrintableText
    std::string lines;  // PrintableLines
  } cases[] = {
      {"usb:1-1.3.2", "usb:1-1.3.2", "usb:1-1.3.2"},
      {"ファームウェア Ver 2.00", "ファームウェア Ver 2.00", "ファームウェア Ver 2.00"},
      {"C:\\QMD318\\update.log", "C:\\QMD318\\update.log", "C:\\QMD318\\update.log"},
      {"\xc2\xa0\xef\xbf\xbd\xf0\x9f\x98\x80", "\xc2\xa0\xef\xbf\xbd\xf0\x9f\x98\x80",
       "\xc2\xa0\xef\xbf\xbd\xf0\x9f\x98\x80"},  // no-break space, U+FFFD, U+1F600
      {"a\x1b[2Jb", "a\\x1b[2Jb", "a\\x1b[2Jb"},
      {std::string("a\0b", 3), "a\\x00b", "a\\x00b"},
      {"a\x07\x08", "a\\x07\\x08", "a\\x07\\x08"},
      {"one\ntwo\tthree", "one\\x0atwo\\x09three", "one\ntwo\tthree"},
      {"one\r\ntwo\rthree", "one\\x0d\\x0atwo\\x0dthree", "one\r\ntwo\\x0dthree"},
      {"a\x7f", "a\\x7f", "a\\x7f"},
      {"\xc2\x80\xc2\x85\xc2\x9b" "1m\xc2\x9f", "\\u0080\\u0085\\u009b1m\\u009f",
       "\\u0080\\u0085\\u009b1m\\u009f"},
      {"\xef\xbf\xbe\xef\xbf\xbf\xef\xb7\x90\xf0\x9f\xbf\xbf", "\\ufffe\\uffff\\ufdd0\\U0001ffff",
       "\\ufffe\\uffff\\ufdd0\\U0001ffff"},
      {"\xff\xfe", "\\xff\\xfe", "\\xff\\xfe"},
      {"\xe3\x81", "\\xe3\\x81", "\\xe3\\x81"},              // cut short
      {"\xc0\xaf", "\\xc0\\xaf", "\\xc0\\xaf"},              // overlong '/'
      {"\xed\xa0\x80", "\\xed\\xa0\\x80", "\\xed\\xa0\\x80"},  // a surrogate
      {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80", "\\xf4\\x90\\x80\\x80"},  // above U+10FFFF
      {"\x83\x74\x83\x40", "\\x83t\\x83@", "\\x83t\\x83@"},  // Shift-JIS
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PrintableText(c.text), c.field) << c.text;
    EXPECT_EQ(PrintableLines(c.text), c.lines) << c.text;
  }
}

// Whatever comes in, what goes out holds nothing raw, and escaping it again
// changes nothing (a name escaped where it is read and again where it is shown).
TEST(PrintableText, NothingRawComesOutAndTwiceIsOnce) {
  std::string everyByte;
  for (int b = 0; b < 256; ++b) everyByte.push_back(static_cast<char>(b));
  std::string texts[] = {everyByte, "\xc2\x9b\xc2\x9c\xef\xbf\xbf\xf4\x8f\xbf\xbf"};
  for (const test::HostileText& hostile : test::kHostileTexts) {
    for (const std::string& text : texts) {
      for (const std::string& input : {hostile.text, text, hostile.text + text}) {
        const std::string field = PrintableText(input);
        const std::string lines = PrintableLines(input);
        EXPECT_EQ(test::FirstRawControl(field, false), "") << hostile.name;
        EXPECT_EQ(test::FirstRawControl(lines, true), "") << hostile.name;
        EXPECT_EQ(PrintableText(field), field) << hostile.name;
        EXPECT_EQ(PrintableLines(lines), lines) << hostile.name;
      }
    }
  }
}

}  // namespace
}  // namespace qmd
