#include "resources/builtin_tables.h"

namespace qmd {
namespace {

class BuiltinSource final : public ResourceSource {
 public:
  std::optional<std::span<const std::uint8_t>> Find(ResourceKind kind,
                                                    std::uint16_t number) const override {
    if (const ResourceEntry* entry = FindEntry(BuiltinAssetEntries(), kind, number)) {
      return entry->bytes;
    }
    if (kind != ResourceKind::Text) return std::nullopt;
    for (const CatalogueText& entry : BuiltinCatalogueTexts()) {
      if (entry.number == number) {
        return std::span(reinterpret_cast<const std::uint8_t*>(entry.text.data()),
                         entry.text.size());
      }
    }
    return std::nullopt;
  }
};

}  // namespace

const ResourceSource& BuiltinResources() {
  static const BuiltinSource source;
  return source;
}

}  // namespace qmd
