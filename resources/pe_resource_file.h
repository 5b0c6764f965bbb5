#pragma once
// The resource section of a PE file (a Windows DLL or executable), read as
// plain bytes. Every offset the file gives is checked against the file before
// it is followed; whatever does not check out reads as a missing resource.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "resources/resource_source.h"

namespace qmd {

struct PeResources {
  std::unique_ptr<ResourceSource> source;  // null when the bytes are no PE file
  std::string problem;                     // why not, in a few words
};

// A source over bytes the caller keeps alive for the source's lifetime.
PeResources ViewPeResources(std::span<const std::uint8_t> bytes);
// A source that owns its bytes.
PeResources ReadPeResources(std::vector<std::uint8_t> bytes);

}  // namespace qmd
