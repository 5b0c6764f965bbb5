#include "cli/words.h"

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

std::string Say(Word word, std::initializer_list<std::string_view> args) {
  return FillText(Say(word), args);
}

}  // namespace qmd::cli
