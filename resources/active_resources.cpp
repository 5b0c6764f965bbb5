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

std::string LoadText(std::uint16_t number) {
  // The active source only: a library that lacks a text does not fall back.
  return FindString(ActiveResources(), number).value_or(std::string());
}

std::string LoadAddedText(std::uint16_t number) {
  if (auto text = FindString(ActiveResources(), number)) return *std::move(text);
  return FindString(BuiltinResources(), number).value_or(std::string());
}

std::string FillText(std::string_view text, std::initializer_list<std::string_view> args) {
  std::string filled;
  filled.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char next = i + 1 < text.size() ? text[i + 1] : '\0';
    if (text[i] == '%' && next >= '1' && next <= '9') {
      const auto index = static_cast<std::size_t>(next - '1');
      if (index < args.size()) filled += *(args.begin() + index);
      ++i;
    } else {
      filled += text[i];
    }
  }
  return filled;
}

}  // namespace qmd
