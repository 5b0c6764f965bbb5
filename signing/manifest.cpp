/*
 * Turns a PackageManifest into indented JSON and reads one back, refusing anything not exactly of
 * this format and version. WriteManifest builds the object from the file entries through FileJson.
 * ParseManifest checks the size cap and parses without exceptions or comments. It then checks
 * format and version before any other field, then model, label and sequence, then the files
 * object. That object's control and firmware entries are required, and its library entry must be
 * valid if it is there at all. Any failure gives nothing rather than a partial manifest.
 */
#include "signing/manifest.h"

#include <nlohmann/json.hpp>

namespace qmd {
namespace {

using Json = nlohmann::json;

// Integers a JSON reader of any language keeps exact.
constexpr std::uint64_t kMaxSequence = 1ull << 53;

Json FileJson(const ManifestFile& file) {
  return Json{{"name", file.name}, {"sha256", HexOf(file.sha256)}};
}

// Two hex digits per byte, high nibble first: for "a3", the first byte becomes 0xa and then 0xa <<
// 4 | 3 = 0xa3. Upper case is accepted here, though HexOf writes lower case. The length check of
// 64 gives each of the 32 bytes exactly two digits.
std::optional<Sha256> ParseSha256(const Json& value) {
  if (!value.is_string()) return std::nullopt;
  const std::string& hex = value.get_ref<const std::string&>();
  if (hex.size() != 64) return std::nullopt;
  Sha256 digest{};
  for (std::size_t i = 0; i < hex.size(); ++i) {
    const char c = hex[i];
    int nibble = 0;
    if (c >= '0' && c <= '9') {
      nibble = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      nibble = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      nibble = c - 'A' + 10;
    } else {
      return std::nullopt;
    }
    digest[i / 2] = static_cast<std::uint8_t>(digest[i / 2] << 4 | nibble);
  }
  return digest;
}

// An entry needs a non-empty string name and a valid digest; a missing role, a non-object entry or
// any bad field gives nothing.
std::optional<ManifestFile> ParseFile(const Json& files, const char* role) {
  const auto entry = files.find(role);
  if (entry == files.end() || !entry->is_object()) return std::nullopt;
  const auto name = entry->find("name");
  const auto hash = entry->find("sha256");
  if (name == entry->end() || !name->is_string() || name->get_ref<const std::string&>().empty() ||
      hash == entry->end()) {
    return std::nullopt;
  }
  const auto digest = ParseSha256(*hash);
  if (!digest) return std::nullopt;
  return ManifestFile{name->get<std::string>(), *digest};
}

// The pointer points into `object`, so it is valid only while that JSON value lives.
const std::string* StringField(const Json& object, const char* key) {
  const auto field = object.find(key);
  if (field == object.end() || !field->is_string()) return nullptr;
  return &field->get_ref<const std::string&>();
}

}  // namespace

std::string WriteManifest(const PackageManifest& manifest) {
  Json files{{"control", FileJson(manifest.control)}, {"firmware", FileJson(manifest.firmware)}};
  if (manifest.library) files["library"] = FileJson(*manifest.library);
  const Json json{{"format", kManifestFormat},
                  {"version", kManifestVersion},
                  {"model", manifest.model},
                  {"label", manifest.versionLabel},
                  {"sequence", manifest.sequence},
                  {"files", files}};
  return json.dump(2) + "\n";
}

std::optional<PackageManifest> ParseManifest(std::string_view text) {
  if (text.size() > kMaxManifestSize) return std::nullopt;
  // No exceptions, and no comments: a signed file has one meaning.
  const Json json = Json::parse(text, nullptr, false, false);
  if (json.is_discarded() || !json.is_object()) return std::nullopt;
  const std::string* format = StringField(json, "format");
  const auto version = json.find("version");
  if (format == nullptr || *format != kManifestFormat || version == json.end() ||
      !version->is_number_integer() || *version != kManifestVersion) {
    return std::nullopt;
  }
  PackageManifest manifest;
  const std::string* model = StringField(json, "model");
  const std::string* label = StringField(json, "label");
  const auto sequence = json.find("sequence");
  // Only non-negative integers read as unsigned in nlohmann::json, so a negative or fractional
  // sequence fails here.
  if (model == nullptr || label == nullptr || sequence == json.end() ||
      !sequence->is_number_unsigned() || sequence->get<std::uint64_t>() > kMaxSequence) {
    return std::nullopt;
  }
  manifest.model = *model;
  manifest.versionLabel = *label;
  manifest.sequence = sequence->get<std::uint64_t>();
  const auto files = json.find("files");
  if (files == json.end() || !files->is_object()) return std::nullopt;
  auto control = ParseFile(*files, "control");
  auto firmware = ParseFile(*files, "firmware");
  if (!control || !firmware) return std::nullopt;
  manifest.control = std::move(*control);
  manifest.firmware = std::move(*firmware);
  // A library key that is present but does not parse refuses the whole manifest, rather than
  // reading as a package without a library.
  if (files->contains("library")) {
    manifest.library = ParseFile(*files, "library");
    if (!manifest.library) return std::nullopt;
  }
  return manifest;
}

}  // namespace qmd
