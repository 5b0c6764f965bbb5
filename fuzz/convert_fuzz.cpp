// libFuzzer target: any bytes as an S-record file. Besides the sanitizers'
// findings it traps on a result outside the converter's codes, on a log that
// does not match the result, and when the line reader, with a tiny buffer,
// splits the bytes other than a plain split does.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "image/firmware_image.h"
#include "image/line_reader.h"

namespace {

struct Target {
  int fd = ::memfd_create("qmd318-fuzz.mot", MFD_CLOEXEC);
  std::string path = "/proc/self/fd/" + std::to_string(fd);
  std::unique_ptr<qmd::FirmwareImage> image = std::make_unique<qmd::FirmwareImage>();
};

struct Line {
  std::string text;
  bool truncated;
  bool operator==(const Line&) const = default;
};

std::vector<Line> PlainSplit(std::string_view bytes, std::size_t maxLine) {
  std::vector<Line> lines;
  while (!bytes.empty()) {
    const std::size_t lf = bytes.find('\n');
    std::string_view raw = bytes.substr(0, lf);
    bytes = lf == std::string_view::npos ? std::string_view() : bytes.substr(lf + 1);
    if (raw.size() > maxLine) {
      lines.push_back({std::string(raw.substr(0, maxLine)), true});
      continue;
    }
    if (lf != std::string_view::npos && !raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    lines.push_back({std::string(raw), false});
  }
  return lines;
}

void CheckLineReader(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return;
  const std::size_t chunk = 1 + data[0] % 16;
  const std::size_t maxLine = 1 + data[1] % 64;
  std::string bytes(reinterpret_cast<const char*>(data) + 2, size - 2);
  std::FILE* file = fmemopen(bytes.data(), bytes.size(), "rb");
  if (file == nullptr) return;  // fmemopen refuses an empty buffer
  std::vector<Line> lines;
  {
    qmd::LineReader reader(file, chunk, maxLine);
    std::string_view line;
    while (reader.Next(line)) lines.push_back({std::string(line), reader.truncated()});
  }
  std::fclose(file);
  if (lines != PlainSplit(bytes, maxLine)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Target target;
  if (target.fd < 0 || ::ftruncate(target.fd, 0) != 0 ||
      ::pwrite(target.fd, data, size, 0) != static_cast<ssize_t>(size)) {
    __builtin_trap();
  }
  qmd::UpdateLog log;
  int lastCount = -500;
  const int result = qmd::Sb_Convert_File(target.path, *target.image, log, [&](int count) {
    if (count != lastCount + 500) __builtin_trap();
    lastCount = count;
  });
  const bool known = result == qmd::kConvertOk || result == qmd::kConvertChecksumError ||
                     result == qmd::kConvertAddressError || result == qmd::kConvertHeaderError ||
                     result == qmd::kConvertEndRecordError;
  if (!known || log.lines().size() != (result == qmd::kConvertOk ? 0u : 1u)) __builtin_trap();
  CheckLineReader(data, size);
  return 0;
}
