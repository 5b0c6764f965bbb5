#include "cli/words.h"

#include <array>

#include "base/printable_text.h"

#include "cli/words_english.h"
#include "cli/words_japanese.h"
#include "resources/catalogue.h"
#include "resources/resource_source.h"

namespace qmd::cli {

static_assert(SamePlaceholders(kEnglishWords, kJapaneseWords),
              "a word fills in other arguments in one of its languages");

WordLanguage WordLanguageOf(std::optional<std::uint16_t> langId) {
  return langId && IsJapaneseLanguage(*langId) ? WordLanguage::Japanese : WordLanguage::English;
}

WordLanguage ActiveWordLanguage() { return WordLanguageOf(TextLanguage(ActiveResources())); }

std::string_view WordIn(WordLanguage language, Word word) {
  const WordTable& table = language == WordLanguage::Japanese ? kJapaneseWords : kEnglishWords;
  return table[static_cast<std::size_t>(word)];
}

std::string_view Say(Word word) { return WordIn(ActiveWordLanguage(), word); }

// Every argument is a name or a text from outside (a path, a serial number,
// a USB location, the system's error text): none reaches the terminal raw.
std::string Say(Word word, std::initializer_list<std::string_view> args) {
  std::array<std::string, 9> shown;
  std::size_t count = 0;
  for (const std::string_view arg : args) {
    if (count < shown.size()) shown[count++] = PrintableText(arg);
  }
  return FillText(Say(word), {shown[0], shown[1], shown[2], shown[3], shown[4], shown[5],
                              shown[6], shown[7], shown[8]});
}

}  // namespace qmd::cli
