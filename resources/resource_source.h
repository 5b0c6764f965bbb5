#pragma once
// Resources by kind and number: the dialog layout, the icon, the bitmap and the
// catalogue texts. The built-in source is compiled into the program; the
// resource library QMD318UpdateRes.dll beside the executable, when it loads,
// replaces it as a whole (no per-item fallback).

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace qmd {

// Numbers kept from the original resource kinds.
enum class ResourceKind : std::uint32_t {
  Layout = 5,   // a Designer .ui document (UTF-8 XML)
  Icon = 14,    // the application icon, images of several sizes
  Bitmap = 2,   // a small picture
  Text = 6,     // one catalogue text, UTF-8
};

inline constexpr std::uint16_t kDialogLayoutId = 102;
inline constexpr std::uint16_t kAppIconId = 128;
inline constexpr std::uint16_t kMakerBitmapId = 129;
inline constexpr const char* kResourceLibraryName = "QMD318UpdateRes.dll";

class ResourceSource {
 public:
  virtual ~ResourceSource() = default;
  // The bytes of the resource, or nothing when the source lacks it. The bytes
  // stay valid for the source's lifetime.
  virtual std::optional<std::span<const std::uint8_t>> Find(ResourceKind kind,
                                                            std::uint16_t number) const = 0;
};

// The resources compiled into the program.
const ResourceSource& BuiltinResources();

// Loads a resource library module; nothing when the file is absent or does not load.
std::unique_ptr<ResourceSource> LoadResourceLibrary(const std::string& path);

// The source every lookup uses: the built-in one until start-up switches it.
const ResourceSource& ActiveResources();
// Makes `source` the active one for the rest of the run (start-up does this
// once, before the dialog exists). nullptr makes the built-in source active
// again. Bytes found in the previous source are invalid afterwards.
void SetActiveResources(std::unique_ptr<ResourceSource> source);

}  // namespace qmd
