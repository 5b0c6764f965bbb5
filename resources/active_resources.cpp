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

std::string LoadOwnText(std::uint16_t number, const std::string& argument) {
  std::string text = FindString(ActiveResources(), number)
                         .value_or(FindString(BuiltinResources(), number).value_or(std::string()));
  // Once only: a stranger's text repeating it could otherwise grow without bound.
  if (const auto at = text.find("%1"); at != std::string::npos) text.replace(at, 2, argument);
  return text;
}

}  // namespace qmd
