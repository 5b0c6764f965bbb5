#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "base/text_encoding.h"

namespace qmd {
namespace {

TEST(TextEncoding, StrictUtf8) {
  const std::pair<std::string, bool> cases[] = {
      {"", true},
      {"#TT Ver 2.00", true},
      {"ファームウェア", true},
      {"\xF0\x9F\x98\x80", true},      // four bytes, U+1F600
      {"\xEF\xBF\xBF", true},          // U+FFFF
      {"\xC0\xAF", false},             // overlong '/'
      {"\xE0\x80\xAF", false},         // overlong '/' in three bytes
      {"\xED\xA0\x80", false},         // a surrogate
      {"\xF4\x90\x80\x80", false},     // above U+10FFFF
      {"\xE3\x83", false},             // cut short
      {"\x83\x74\x83\x40", false},     // Shift-JIS ファ
      {"\xFF", false},
  };
  for (const auto& [text, valid] : cases) EXPECT_EQ(IsValidUtf8(text), valid) << text;
}

TEST(TextEncoding, CodePage932) {
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"", ""},
      {"fw\\a.mot~", "fw\\a.mot~"},  // ASCII, backslash and tilde included, unchanged
      {"\x83\x74\x83\x40\x81\x5b\x83\x80\x83\x45\x83\x46\x83\x41", "ファームウェア"},
      {"\xcc\xa7\xb0\xd1", "ﾌｧｰﾑ"},  // half-width: one byte each, three in UTF-8
      {"\x87\x40", "①"},             // an NEC extension that plain Shift-JIS lacks
      {"\x80", std::nullopt},
      {"\x83", std::nullopt},  // a lead byte without its trail
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(Cp932ToUtf8(text), expected) << text;
}

}  // namespace
}  // namespace qmd
