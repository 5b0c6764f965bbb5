#pragma once
// Resources by type and number, as a Windows resource module holds them: the
// dialog template 102, the icon group 128 with its images, the bitmap 129 and
// the string tables of the catalogue texts. The built-in source is the
// program's own resource library; QMD318UpdateRes.dll beside the executable,
// when it is one, replaces it as a whole (no per-item fallback).
//
// A source hands out the raw bytes of one resource; what they mean is decoded
// by the readers beside this header (resource_strings.h, dialog_template.h,
// resource_image_files.h), the same whichever platform found the bytes.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace qmd {

// The platform's numbers for the resource types the program uses.
enum class ResourceType : std::uint16_t {
  Bitmap = 2,
  Icon = 3,  // one image of an icon group
  Dialog = 5,
  String = 6,  // a block of 16 strings
  GroupIcon = 14,
};

inline constexpr std::uint16_t kDialogLayoutId = 102;
inline constexpr std::uint16_t kAppIconId = 128;
inline constexpr std::uint16_t kMakerBitmapId = 129;
inline constexpr const char* kResourceLibraryName = "QMD318UpdateRes.dll";

class ResourceSource {
 public:
  virtual ~ResourceSource() = default;
  // The bytes of resource (type, number), or nothing when the source lacks it
  // or cannot read it. Where a resource exists in several languages the first
  // one counts. The bytes stay valid for the source's lifetime.
  virtual std::optional<std::span<const std::uint8_t>> Find(ResourceType type,
                                                            std::uint16_t number) const = 0;
  // The language id (LANGID) the first of those bytes are filed under, or
  // nothing when the source files resources under no language.
  virtual std::optional<std::uint16_t> Language(ResourceType, std::uint16_t) const {
    return std::nullopt;
  }
};

// The LANGID of the texts of `source`: that of the string table holding the
// catalogue, else that of dialog 102; nothing when neither tells.
std::optional<std::uint16_t> TextLanguage(const ResourceSource& source);
inline bool IsJapaneseLanguage(std::uint16_t langId) { return (langId & 0x3FF) == 0x11; }

// The resources compiled into the program.
const ResourceSource& BuiltinResources();

struct ResourceLibrary {
  std::unique_ptr<ResourceSource> source;  // null when there is no usable library
  // Why an existing file is not a resource library; empty when the file is
  // absent or was read.
  std::string problem;
};

// Reads the resource library at `path` as data; no code from the file runs.
ResourceLibrary LoadResourceLibrary(const std::string& path);

// As LoadResourceLibrary; a library whose pictures would take more memory
// decoded than the program allows (kDecodedImageBudget) is refused too.
ResourceLibrary LoadUsableResourceLibrary(const std::string& path);

// The source every lookup uses: the built-in one until start-up switches it.
const ResourceSource& ActiveResources();
// Makes `source` the active one for the rest of the run (start-up does this
// once, before the dialog exists). nullptr makes the built-in source active
// again. Bytes found in the previous source are invalid afterwards.
void SetActiveResources(std::unique_ptr<ResourceSource> source);

}  // namespace qmd
