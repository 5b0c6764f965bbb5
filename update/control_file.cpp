#include <array>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/input_file.h"
#include "base/text_encoding.h"
#include "update/control_settings.h"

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

// Far beyond any title or file name; a longer line is skipped whole, so that
// a file without line ends costs neither unbounded memory nor much work.
constexpr std::size_t kMaxLineLength = 64 * 1024;
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// Hands each line of the text `read` gives, chunk by chunk, without its LF or
// CR LF to `onLine`, skipping lines longer than kMaxLineLength. `read` gives
// an empty view at the end.
template <typename Read, typename OnLine>
void ForEachLine(Read read, OnLine onLine) {
  std::string line;
  bool overlong = false;
  const auto endLine = [&] {
    if (!overlong) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      onLine(std::string_view(line));
    }
    line.clear();
    overlong = false;
  };
  for (;;) {
    std::string_view rest = read();
    if (rest.empty()) break;
    while (!rest.empty()) {
      const std::size_t lf = rest.find('\n');
      const std::string_view piece = rest.substr(0, lf);
      // + 1: the CR of a CR LF line end.
      if (!overlong && line.size() + piece.size() > kMaxLineLength + 1) {
        overlong = true;
        line.clear();
      }
      if (!overlong) line.append(piece);
      if (lf == std::string_view::npos) break;
      endLine();
      rest.remove_prefix(lf + 1);
    }
  }
  if (overlong || !line.empty()) endLine();
}

// A file that is not UTF-8 comes from a Japanese Windows machine: its texts
// are code page 932. A text that is not even that stays as it was.
void ConvertFromCp932(ControlSettings& settings) {
  for (std::string* text : std::array{&settings.title, &settings.versionLabel,
                                      &settings.firmwareFileName, &settings.logFileName}) {
    if (auto converted = Cp932ToUtf8(*text)) *text = std::move(*converted);
  }
}

template <typename Read>
int ReadControlText(Read read, ControlSettings& settings) {
  settings = ControlSettings{};
  bool firstLine = true;
  bool utf8 = true;
  ForEachLine(read, [&](std::string_view line) {
    if (firstLine && line.starts_with(kUtf8Bom)) line.remove_prefix(kUtf8Bom.size());
    firstLine = false;
    utf8 = utf8 && IsValidUtf8(line);
    if (!line.empty()) ApplyLine(line, settings);
  });
  if (!utf8) ConvertFromCp932(settings);
  const bool usable = !settings.firmwareFileName.empty() && settings.fileKind != FileKind::None;
  return usable ? 0 : -1;
}

}  // namespace

int ReadControlFile(const std::string& path, ControlSettings& settings) {
  settings = ControlSettings{};
  const InputFile file = OpenInputFile(path);
  if (!file) return -1;
  std::vector<char> chunk(64 * 1024);
  bool ended = false;
  const int result = ReadControlText(
      [&]() -> std::string_view {
        if (ended) return {};
        const std::size_t got = std::fread(chunk.data(), 1, chunk.size(), file.get());
        ended = got < chunk.size();
        return {chunk.data(), got};
      },
      settings);
  // A file that cannot be read to its end is as faulty as one that cannot be opened.
  if (std::ferror(file.get()) != 0) {
    settings = ControlSettings{};
    return -1;
  }
  return result;
}

int ReadControlBytes(std::span<const std::uint8_t> bytes, ControlSettings& settings) {
  bool given = false;
  return ReadControlText(
      [&]() -> std::string_view {
        if (std::exchange(given, true)) return {};
        return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
      },
      settings);
}

}  // namespace qmd
