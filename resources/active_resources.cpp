#include "resources/catalogue.h"
#include "resources/resource_source.h"
#include "resources/resource_strings.h"

namespace qmd {
namespace {

std::unique_ptr<ResourceSource>& ActiveSlot() {
  static std::unique_ptr<ResourceSource> active;
  return active;
}

}  // namespace

const ResourceSource& ActiveResources() {
  const auto& active = ActiveSlot();
  return active ? *active : BuiltinResources();
}

void SetActiveResources(std::unique_ptr<ResourceSource> source) {
  ActiveSlot() = std::move(source);
}

std::optional<std::uint16_t> TextLanguage(const ResourceSource& source) {
  // The block of texts 1000-1015.
  if (auto language = source.Language(ResourceType::String, msg::kPressUpdate / 16 + 1)) {
    return language;
  }
  return source.Language(ResourceType::Dialog, kDialogLayoutId);
}

std::string LoadText(std::uint16_t number) {
  // The active source only: a library that lacks a text does not fall back.
  return FindString(ActiveResources(), number).value_or(std::string());
}

std::string LoadAddedText(std::uint16_t number) {
  if (auto text = FindString(ActiveResources(), number)) return *std::move(text);
  return FindString(BuiltinResources(), number).value_or(std::string());
}

std::string FillText(std::string_view text, std::initializer_list<std::string_view> args) {
  // A library's text may repeat a placeholder thousands of times; a box
  // needs no more than this, and an argument is put in whole or not at all.
  constexpr std::size_t kMostArgumentBytes = 64 * 1024;
  std::size_t argumentBytes = 0;
  std::string filled;
  filled.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char next = i + 1 < text.size() ? text[i + 1] : '\0';
    if (text[i] == '%' && next >= '1' && next <= '9') {
      const auto index = static_cast<std::size_t>(next - '1');
      const std::string_view arg = index < args.size() ? *(args.begin() + index) : "";
      if (argumentBytes + arg.size() <= kMostArgumentBytes) {
        argumentBytes += arg.size();
        filled += arg;
      }
      ++i;
    } else {
      filled += text[i];
    }
  }
  return filled;
}

std::string LoadOwnText(std::uint16_t number, const std::string& argument) {
  return FillText(LoadAddedText(number), {argument});
}

}  // namespace qmd
