#pragma once
// The one function a resource library module exports, shared by the module
// and the loader so that both agree on its shape.

#include <cstddef>
#include <cstdint>

extern "C" {
// Sets *data and *size to the bytes of resource (kind, number) and returns 0,
// or returns -1 when the library lacks it. `kind` is a ResourceKind value. The
// bytes stay valid while the library is loaded.
using Qmd318FindResource = int (*)(std::uint32_t kind, std::uint16_t number,
                                   const std::uint8_t** data, std::size_t* size);
}

namespace qmd {
inline constexpr const char* kFindResourceSymbol = "qmd318_find_resource";
}  // namespace qmd
