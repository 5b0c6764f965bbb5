/*
 * Reads the resource tree of a PE image held in memory, as a ResourceSource that finds resources
 * by type and number. ReadHeaders checks the DOS and PE headers and collects the section table and
 * the resource directory's RVA. PeResourceFile maps that RVA to file bytes and walks the three
 * directory levels (type, number, language), with every read bounds-checked, so a bad offset gives
 * nothing. ViewPeResources borrows the caller's bytes, which must outlive the source;
 * ReadPeResources moves the bytes into the source instead. When the headers fail, the result
 * carries a problem text and no source.
 */
#include "resources/pe_resource_file.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "resources/little_endian.h"

namespace qmd {
namespace {

// In a directory entry, this bit marks a subdirectory offset; in an entry's name, it marks a
// string name.
constexpr std::uint32_t kHighBit = 0x80000000u;
// The resource table is entry 2 of the optional header's data directories.
constexpr std::uint32_t kResourceDirectoryIndex = 2;
// A directory header is 16 bytes, with the named and numbered entry counts at 12 and 14; its
// 8-byte entries follow it.
constexpr std::uint32_t kDirectoryHeaderSize = 16;
constexpr std::uint32_t kDirectoryEntrySize = 8;
constexpr std::uint32_t kSectionHeaderSize = 40;

struct Section {
  std::uint32_t virtualAddress = 0;
  std::uint32_t rawSize = 0;
  std::uint32_t rawOffset = 0;
};

struct Headers {
  std::vector<Section> sections;
  std::uint32_t resourceRva = 0;  // 0: the file has no resources
};

// The DOS stub's pointer, the PE signature, the file header, the optional
// header's resource directory and the section table. A file that fails here
// is no PE file at all; one whose sections run past its end is a truncated
// one, which the system's loader refuses as well.
std::optional<Headers> ReadHeaders(std::span<const std::uint8_t> file, std::string& problem) {
  problem = "not a Windows DLL";
  if (file.size() < 64 || file[0] != 'M' || file[1] != 'Z') return std::nullopt;
  // A file of at least 64 bytes always holds offset 0x3C, so the optional has a value.
  const std::uint32_t pe = *ReadU32(file, 0x3C);
  if (!Fits(file, pe, 24) || file[pe] != 'P' || file[pe + 1] != 'E' || file[pe + 2] != 0 ||
      file[pe + 3] != 0) {
    return std::nullopt;
  }
  const std::uint64_t fileHeader = std::uint64_t{pe} + 4;
  // Fits(pe, 24) covers the 4-byte signature and the 20-byte file header, so both reads fit.
  const std::uint16_t sectionCount = *ReadU16(file, fileHeader + 2);
  const std::uint16_t optionalSize = *ReadU16(file, fileHeader + 16);
  const std::uint64_t optional = fileHeader + 20;
  problem = "truncated Windows DLL";
  if (!Fits(file, optional, optionalSize)) return std::nullopt;
  const auto optionalHeader = file.subspan(optional, optionalSize);

  problem = "not a Windows DLL";
  const auto magic = ReadU16(optionalHeader, 0);
  // 0x10B is PE32 and 0x20B is PE32+; PE32+ has a larger optional header, so its fields sit 16
  // bytes further on.
  if (!magic || (*magic != 0x10B && *magic != 0x20B)) return std::nullopt;
  const bool pe32plus = *magic == 0x20B;
  const std::uint32_t countField = pe32plus ? 108 : 92;
  const std::uint32_t directories = pe32plus ? 112 : 96;
  const auto directoryCount = ReadU32(optionalHeader, countField);
  if (!directoryCount) return std::nullopt;

  Headers headers;
  if (*directoryCount > kResourceDirectoryIndex) {
    const auto rva = ReadU32(optionalHeader, directories + 8 * kResourceDirectoryIndex);
    const auto size = ReadU32(optionalHeader, directories + 8 * kResourceDirectoryIndex + 4);
    // A resource directory with size zero counts as none.
    if (rva && size && *size != 0) headers.resourceRva = *rva;
  }

  const std::uint64_t table = optional + optionalSize;
  problem = "truncated Windows DLL";
  // The table size is multiplied in 64 bits, so a large count cannot wrap.
  if (!Fits(file, table, std::uint64_t{sectionCount} * kSectionHeaderSize)) return std::nullopt;
  headers.sections.reserve(sectionCount);
  for (std::uint32_t i = 0; i < sectionCount; ++i) {
    const std::uint64_t at = table + std::uint64_t{i} * kSectionHeaderSize;
    Section section{*ReadU32(file, at + 12), *ReadU32(file, at + 16), *ReadU32(file, at + 20)};
    // Sections with no raw data are kept; Map and MapToSectionEnd find nothing in them.
    if (section.rawSize != 0 && !Fits(file, section.rawOffset, section.rawSize)) return std::nullopt;
    headers.sections.push_back(section);
  }
  problem.clear();
  return headers;
}

class PeResourceFile final : public ResourceSource {
 public:
  PeResourceFile(std::span<const std::uint8_t> file, Headers headers,
                 std::vector<std::uint8_t> owned)
      : owned_(std::move(owned)), file_(file), sections_(std::move(headers.sections)) {
    // Offsets inside the tree are relative to its start, so every tree read goes through tree_.
    // When the RVA lies in no section's raw data, tree_ stays empty and every lookup fails.
    if (headers.resourceRva != 0) tree_ = MapToSectionEnd(headers.resourceRva);
  }

  std::optional<std::span<const std::uint8_t>> Find(ResourceType type,
                                                    std::uint16_t number) const override {
    // Three levels: type, then number, then language.
    const auto byType = Subdirectory(0, static_cast<std::uint16_t>(type));
    if (!byType) return std::nullopt;
    const auto byNumber = Subdirectory(*byType, number);
    if (!byNumber) return std::nullopt;
    // Only the first language entry is used, whichever language that is.
    const auto leaf = FirstEntry(*byNumber);
    // A leaf must be a data entry (high bit clear), holding the data's RVA and size at +0 and +4.
    if (!leaf || (*leaf & kHighBit) != 0) return std::nullopt;
    const auto rva = ReadU32(tree_, *leaf);
    const auto size = ReadU32(tree_, std::uint64_t{*leaf} + 4);
    if (!rva || !size) return std::nullopt;
    // The data's RVA is relative to the image, not to the tree, so it is mapped through the
    // sections.
    return Map(*rva, *size);
  }

  std::optional<std::uint16_t> Language(ResourceType type, std::uint16_t number) const override {
    const auto byType = Subdirectory(0, static_cast<std::uint16_t>(type));
    if (!byType) return std::nullopt;
    const auto byNumber = Subdirectory(*byType, number);
    if (!byNumber) return std::nullopt;
    // Reads the language directory's entry counts; the first entry starts right after the 16-byte
    // header.
    const auto named = ReadU16(tree_, std::uint64_t{*byNumber} + 12);
    const auto numbered = ReadU16(tree_, std::uint64_t{*byNumber} + 14);
    if (!named || !numbered || *named + *numbered == 0) return std::nullopt;
    // A named entry (high bit) is no language id.
    const auto name = ReadU32(tree_, std::uint64_t{*byNumber} + kDirectoryHeaderSize);
    if (!name || (*name & kHighBit) != 0 || *name > 0xFFFF) return std::nullopt;
    return static_cast<std::uint16_t>(*name);
  }

 private:
  // The section bytes at `rva`; only what the file holds counts, not the
  // zero fill a loader would add up to the section's virtual size.
  std::optional<std::span<const std::uint8_t>> Map(std::uint32_t rva, std::uint32_t size) const {
    for (const Section& section : sections_) {
      if (rva < section.virtualAddress) continue;
      const std::uint64_t into = rva - section.virtualAddress;
      // Compared by subtraction so that nothing overflows: in a section at 0x3000 with 0x200 raw
      // bytes, RVA 0x3100 fits 0x100 bytes but not 0x101.
      if (into < section.rawSize && size <= section.rawSize - into) {
        return file_.subspan(section.rawOffset + into, size);
      }
    }
    return std::nullopt;
  }

  std::span<const std::uint8_t> MapToSectionEnd(std::uint32_t rva) const {
    for (const Section& section : sections_) {
      if (rva < section.virtualAddress) continue;
      const std::uint64_t into = rva - section.virtualAddress;
      if (into < section.rawSize) return file_.subspan(section.rawOffset + into, section.rawSize - into);
    }
    return {};
  }

  // The offset field of the directory's entry with numeric name `id`.
  std::optional<std::uint32_t> EntryFor(std::uint32_t directory, std::uint16_t id) const {
    const auto named = ReadU16(tree_, std::uint64_t{directory} + 12);
    const auto numbered = ReadU16(tree_, std::uint64_t{directory} + 14);
    if (!named || !numbered) return std::nullopt;
    const std::uint64_t first = std::uint64_t{directory} + kDirectoryHeaderSize;
    const std::uint32_t count = std::uint32_t{*named} + *numbered;
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::uint64_t at = first + std::uint64_t{i} * kDirectoryEntrySize;
      const auto name = ReadU32(tree_, at);
      const auto offset = ReadU32(tree_, at + 4);
      if (!name || !offset) return std::nullopt;
      // String-named entries have the high bit set, so they never equal a 16-bit id.
      if (*name == id) return *offset;
    }
    return std::nullopt;
  }

  std::optional<std::uint32_t> Subdirectory(std::uint32_t directory, std::uint16_t id) const {
    const auto offset = EntryFor(directory, id);
    // Only offsets with the high bit set lead to a subdirectory; the bit is cleared to give its
    // place in the tree.
    if (!offset || (*offset & kHighBit) == 0) return std::nullopt;
    return *offset & ~kHighBit;
  }

  std::optional<std::uint32_t> FirstEntry(std::uint32_t directory) const {
    const auto named = ReadU16(tree_, std::uint64_t{directory} + 12);
    const auto numbered = ReadU16(tree_, std::uint64_t{directory} + 14);
    if (!named || !numbered || *named + *numbered == 0) return std::nullopt;
    // Returns the offset field of the first entry, at +4 of that entry.
    return ReadU32(tree_, std::uint64_t{directory} + kDirectoryHeaderSize + 4);
  }

  // Declared before file_; after ReadPeResources, file_ views this buffer, so the two must stay
  // together.
  std::vector<std::uint8_t> owned_;
  std::span<const std::uint8_t> file_;
  std::vector<Section> sections_;
  std::span<const std::uint8_t> tree_;  // the resource directory to its section's end
};

PeResources Open(std::span<const std::uint8_t> file, std::vector<std::uint8_t> owned) {
  PeResources result;
  auto headers = ReadHeaders(file, result.problem);
  if (!headers) return result;
  result.source = std::make_unique<PeResourceFile>(file, std::move(*headers), std::move(owned));
  return result;
}

}  // namespace

// Nothing is owned here: the caller's bytes must outlive the returned source.
PeResources ViewPeResources(std::span<const std::uint8_t> bytes) { return Open(bytes, {}); }

PeResources ReadPeResources(std::vector<std::uint8_t> bytes) {
  // A vector's buffer stays where it is when the vector is moved.
  const std::span<const std::uint8_t> view(bytes);
  return Open(view, std::move(bytes));
}

}  // namespace qmd
