// libFuzzer target: any bytes as the control file. Besides the sanitizers'
// findings it traps on a result other than 0 or -1, on a result that does
// not say whether a firmware name and kind were found, on two reads of the
// same file that differ, and, for plain ASCII files with short lines and no
// lone CR at the end, on settings other than the setting-line rules give.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "update/control_settings.h"

namespace {

struct Target {
  int fd = ::memfd_create("Update318Mng.txt", MFD_CLOEXEC);
  std::string path = "/proc/self/fd/" + std::to_string(fd);
};

bool Same(const qmd::ControlSettings& a, const qmd::ControlSettings& b) {
  return a.title == b.title && a.versionLabel == b.versionLabel && a.fileKind == b.fileKind &&
         a.firmwareFileName == b.firmwareFileName && a.logFileName == b.logFileName;
}

// The setting-line rules written out anew: lines end at LF or CR LF; the
// first key a line holds anywhere decides; it counts only when the line
// starts with '#'; the value runs from the fifth character.
qmd::ControlSettings Expected(std::string_view text) {
  qmd::ControlSettings s;
  while (!text.empty()) {
    const std::size_t lf = text.find('\n');
    std::string_view line = text.substr(0, lf);
    text = lf == std::string_view::npos ? std::string_view() : text.substr(lf + 1);
    if (lf != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::string value = line.size() > 4 ? std::string(line.substr(4)) : std::string();
    for (std::string_view key : {"#TT", "#PV", "#FK", "#FN", "#LG"}) {
      if (line.find(key) == std::string_view::npos) continue;
      if (line.front() != '#') break;
      if (key == "#TT") s.title = value;
      if (key == "#PV") s.versionLabel = value;
      if (key == "#FK") {
        s.fileKind = value == "BIN"   ? qmd::FileKind::Bin
                     : value == "MOT" ? qmd::FileKind::Mot
                                      : qmd::FileKind::None;
      }
      if (key == "#FN") s.firmwareFileName = value;
      if (key == "#LG") s.logFileName = value;
      break;
    }
  }
  return s;
}

bool PlainShortLines(std::string_view text) {
  if (std::any_of(text.begin(), text.end(), [](char c) { return c == '\0' || (c & 0x80) != 0; })) {
    return false;
  }
  if (!text.empty() && text.back() == '\r') return false;  // a lone CR at the end is left open
  std::size_t start = 0;
  for (std::size_t lf = text.find('\n'); lf != std::string_view::npos; lf = text.find('\n', start)) {
    if (lf - start > 255) return false;
    start = lf + 1;
  }
  return text.size() - start <= 255;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Target target;
  if (target.fd < 0 || ::ftruncate(target.fd, 0) != 0 ||
      ::pwrite(target.fd, data, size, 0) != static_cast<ssize_t>(size)) {
    __builtin_trap();
  }
  qmd::ControlSettings first;
  const int result = qmd::ReadControlFile(target.path, first);
  const bool usable = !first.firmwareFileName.empty() && first.fileKind != qmd::FileKind::None;
  if ((result != 0 && result != -1) || (result == 0) != usable) __builtin_trap();

  qmd::ControlSettings second;
  second.title = "left over";
  if (qmd::ReadControlFile(target.path, second) != result || !Same(first, second)) __builtin_trap();

  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (PlainShortLines(text) && !Same(first, Expected(text))) __builtin_trap();
  return 0;
}
