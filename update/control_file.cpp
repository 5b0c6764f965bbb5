#include <fstream>
#include <string>
#include <string_view>

#include "update/control_settings.h"
#include "update/file_open.h"

namespace qmd {
namespace {

// The value of a setting line starts at its fifth character, whatever the
// separator after the key is.
std::string ValueOf(std::string_view line) {
  return line.size() > 4 ? std::string(line.substr(4)) : std::string();
}

FileKind KindOf(std::string_view value) {
  if (value == "BIN") return FileKind::Bin;
  if (value == "MOT") return FileKind::Mot;
  return FileKind::None;
}

void ApplyLine(std::string_view line, ControlSettings& settings) {
  // Keys are tried in this fixed order; the first one the line contains
  // anywhere decides, and the line counts only if it starts with '#'.
  struct Key {
    std::string_view text;
    void (*apply)(ControlSettings&, std::string_view);
  };
  static constexpr Key kKeys[] = {
      {"#TT", [](ControlSettings& s, std::string_view l) { s.title = ValueOf(l); }},
      {"#PV", [](ControlSettings& s, std::string_view l) { s.versionLabel = ValueOf(l); }},
      {"#FK", [](ControlSettings& s, std::string_view l) { s.fileKind = KindOf(ValueOf(l)); }},
      {"#FN", [](ControlSettings& s, std::string_view l) { s.firmwareFileName = ValueOf(l); }},
      {"#LG", [](ControlSettings& s, std::string_view l) { s.logFileName = ValueOf(l); }},
  };
  for (const Key& key : kKeys) {
    if (line.find(key.text) == std::string_view::npos) continue;
    if (line.front() == '#') key.apply(settings, line);
    return;
  }
}

}  // namespace

int ReadControlFile(const std::string& path, ControlSettings& settings) {
  settings = ControlSettings{};
  std::ifstream file(PathFromUtf8(path), std::ios::binary);
  if (!file) return -1;
  std::string line;
  while (std::getline(file, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) ApplyLine(line, settings);
  }
  const bool usable = !settings.firmwareFileName.empty() && settings.fileKind != FileKind::None;
  return usable ? 0 : -1;
}

std::string JoinPath(const std::string& directory, const std::string& name) {
  return directory + '/' + name;
}

}  // namespace qmd
