#include "resources/builtin_library.h"
#include "resources/pe_resource_file.h"
#include "resources/resource_source.h"

namespace qmd {
namespace {

class EmptySource final : public ResourceSource {
 public:
  std::optional<std::span<const std::uint8_t>> Find(ResourceType, std::uint16_t) const override {
    return std::nullopt;
  }
};

std::unique_ptr<ResourceSource> MakeBuiltin() {
  PeResources resources = ViewPeResources(BuiltinLibraryBytes());
  // The build made these bytes; a failure here is a broken build, and the
  // program still runs, with no resources.
  if (!resources.source) return std::make_unique<EmptySource>();
  return std::move(resources.source);
}

}  // namespace

const ResourceSource& BuiltinResources() {
  static const std::unique_ptr<ResourceSource> source = MakeBuiltin();
  return *source;
}

}  // namespace qmd
