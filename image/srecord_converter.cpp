#include <cstdint>
#include <cstdio>
#include <limits>

#include "base/input_file.h"
#include "image/firmware_image.h"
#include "image/line_reader.h"
#include "image/srecord_line.h"

namespace qmd {
namespace {

constexpr std::int64_t kLinesPerStatus = 500;

int ConvertLines(LineReader& reader, const std::string& path, FirmwareImage& image,
                 UpdateLog& log, const LineCountSink& onLineCount, StoredOffsets* stored) {
  std::int64_t lineCount = 0;
  std::int64_t untilStatus = 0;  // lines left before the status line is shown again
  std::string_view line;
  while (reader.Next(line)) {
    if (untilStatus-- == 0) {
      untilStatus = kLinesPerStatus - 1;
      if (onLineCount && lineCount <= std::numeric_limits<int>::max()) {
        onLineCount(static_cast<int>(lineCount));
      }
    }
    ++lineCount;
    if (line.empty() || line[0] != 'S') continue;

    // The cut line of an overlong record cannot be checked: it fails the test.
    const RecordOutcome outcome = reader.truncated() ? RecordOutcome::kChecksumError
                                                     : ApplyRecordLine(line, image.bytes(), stored);
    switch (outcome) {
      case RecordOutcome::kContinue:
        continue;
      case RecordOutcome::kEnd:
        return kConvertOk;
      case RecordOutcome::kChecksumError:
        log.AddLogLine("Sb_Convert_File: Check Sum Error");
        return kConvertChecksumError;
      case RecordOutcome::kAddressError:
        log.AddLogLine("Sb_Convert_File: Data Address Error");
        return kConvertAddressError;
      case RecordOutcome::kHeaderError:
        log.AddLogLine("Sb_Convert_File: Data Line Header Error");
        return kConvertHeaderError;
    }
  }
  // A file that opens but cannot be read (an I/O error) is no
  // firmware: reported like one that cannot be opened, never as success.
  if (reader.failed()) {
    log.AddLogLine("Sb_Convert_File: File Open Error(" + path + ")");
    return kConvertOpenError;
  }
  log.AddLogLine("Sb_Convert_File: End Record Error");
  return kConvertEndRecordError;
}

int Convert(const std::string& path, FirmwareImage& image, UpdateLog& log,
            const LineCountSink& onLineCount, StoredOffsets* stored) {
  image.Clear();
  // Binary: LF and CR LF are both taken off by the line reader. A FIFO, a
  // device or a huge file is refused here, before it could hang the update.
  const InputFile file = OpenInputFile(path);
  if (!file) {
    log.AddLogLine("Sb_Convert_File: File Open Error(" + path + ")");
    return kConvertOpenError;
  }
  LineReader reader(file.get());
  return ConvertLines(reader, path, image, log, onLineCount, stored);
}

}  // namespace

int ConvertBytes(std::span<const std::uint8_t> bytes, const std::string& path,
                 FirmwareImage& image, UpdateLog& log, const LineCountSink& onLineCount,
                 StoredOffsets* stored) {
  image.Clear();
  if (stored != nullptr) stored->fill(0);
  LineReader reader(std::span(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  return ConvertLines(reader, path, image, log, onLineCount, stored);
}

int Sb_Convert_File(const std::string& path, FirmwareImage& image, UpdateLog& log,
                    const LineCountSink& onLineCount) {
  return Convert(path, image, log, onLineCount, nullptr);
}

int ConvertWithStoredOffsets(const std::string& path, FirmwareImage& image, UpdateLog& log,
                             const LineCountSink& onLineCount, StoredOffsets& stored) {
  stored.fill(0);
  return Convert(path, image, log, onLineCount, &stored);
}

}  // namespace qmd
