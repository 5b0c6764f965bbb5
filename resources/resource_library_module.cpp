// The body of a resource library module; its table is generated from the
// texts and files named to qmd_add_resource_library().

#include <type_traits>

#include "resources/resource_library_abi.h"
#include "resources/resource_table.h"

namespace qmd {
std::span<const ResourceEntry> LibraryEntries();
}  // namespace qmd

extern "C" __attribute__((visibility("default"))) int qmd318_find_resource(
    std::uint32_t kind, std::uint16_t number, const std::uint8_t** data, std::size_t* size) {
  if (data == nullptr || size == nullptr) return -1;
  const qmd::ResourceEntry* entry =
      qmd::FindEntry(qmd::LibraryEntries(), static_cast<qmd::ResourceKind>(kind), number);
  if (entry == nullptr) return -1;
  *data = entry->bytes.data();
  *size = entry->bytes.size();
  return 0;
}

// The loader looks the function up by name with this exact type.
static_assert(std::is_same_v<decltype(&qmd318_find_resource), Qmd318FindResource>);
