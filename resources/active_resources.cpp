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

}  // namespace qmd
