#pragma once
// A table of resources compiled into a program or into a resource library.

#include <cstdint>
#include <span>

#include "resources/resource_source.h"

namespace qmd {

struct ResourceEntry {
  ResourceKind kind;
  std::uint16_t number;
  std::span<const std::uint8_t> bytes;
};

inline const ResourceEntry* FindEntry(std::span<const ResourceEntry> table, ResourceKind kind,
                                      std::uint16_t number) {
  for (const ResourceEntry& entry : table) {
    if (entry.kind == kind && entry.number == number) return &entry;
  }
  return nullptr;
}

}  // namespace qmd
