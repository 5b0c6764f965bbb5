/*
 * Runs the convert subcommand. It parses FIRMWARE, IMAGE and an optional --kind, loads the
 * firmware through the same LoadFirmwareFile an update uses, reports bytes outside the sent window
 * and writes the whole image. BIN and MOT differ in how the outside count is found: the file's
 * size for BIN, a bitmap of stored offsets for MOT. They also differ in which load failures end
 * the run. The exit status follows the usage text: 0, 1 or 2.
 */
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "base/printable_text.h"
#include "cli/commands.h"
#include "cli/image_output.h"
#include "cli/terminal_ui.h"
#include "image/firmware_file.h"
#include "image/firmware_image.h"
#include "base/file_open.h"
#include "base/input_file.h"
#include "base/update_log.h"

namespace qmd::cli {
namespace {

constexpr const char* kUsage =
    "usage: qmd318 convert FIRMWARE IMAGE [--kind MOT|BIN]\n"
    "\n"
    "Loads or converts FIRMWARE exactly as an update would and writes the whole\n"
    "1 MiB firmware image (1048576 bytes) to IMAGE, replacing it. IMAGE must be a\n"
    "regular file or a new name; a symbolic link is written through. Bytes of\n"
    "FIRMWARE outside 0x9000-0x17FFF, which an update never sends, are counted\n"
    "on standard error.\n"
    "\n"
    "options:\n"
    "  --kind MOT   FIRMWARE is a Motorola S-record file\n"
    "  --kind BIN   FIRMWARE is a raw image\n"
    "               without --kind: BIN for a name ending in .bin, else MOT\n"
    "  -h, --help   show this help\n"
    "\n"
    "exit status: 0 written, 1 the firmware could not be used or IMAGE not\n"
    "written, 2 bad arguments.\n";

enum class Kind { kAuto, kMot, kBin };

struct Arguments {
  std::string firmware;
  std::string image;
  Kind kind = Kind::kAuto;
};

// Always returns 2, the usage status, so each parse error can return it directly.
int Usage(const char* problem) {
  std::fprintf(stderr, "qmd318 convert: %s\n\n%s", problem, kUsage);
  return 2;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Only ASCII A-Z is folded; every other byte, UTF-8 included, is compared as it is.
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// kind is left unchanged when text matches neither name.
bool ParseKind(std::string_view text, Kind& kind) {
  if (EqualsIgnoringCase(text, "MOT")) {
    kind = Kind::kMot;
  } else if (EqualsIgnoringCase(text, "BIN")) {
    kind = Kind::kBin;
  } else {
    return false;
  }
  return true;
}

Kind KindFromName(std::string_view path) {
  // Case-insensitive suffix test: "FW.BIN" is BIN, "fw.mot" and "fw" are MOT, and any name shorter
  // than four characters is MOT.
  return path.size() >= 4 && EqualsIgnoringCase(path.substr(path.size() - 4), ".bin") ? Kind::kBin
                                                                                      : Kind::kMot;
}

// How many bytes of the file land outside the sent window, where no logger
// ever sees them. A raw file's bytes sit at their own offsets, past 1 MiB too.
std::uint64_t BinBytesOutsideWindow(const std::string& path) {
  std::error_code error;
  const std::uint64_t size = std::filesystem::file_size(PathFromUtf8(path), error);
  // A size that cannot be read counts as nothing outside, so nothing is reported.
  if (error) return 0;
  const std::uint64_t inside =
      std::clamp<std::uint64_t>(size, kSentWindowBegin, kSentWindowEnd) - kSentWindowBegin;
  return size - inside;
}

// For an S-record file: the image offsets outside the window that its records
// stored to, zeros included.
std::uint64_t MotBytesOutsideWindow(const StoredOffsets& stored) {
  // Each bitmap word holds 64 offsets, so the window must start and end on word boundaries for
  // whole-word tests to count exactly.
  static_assert(kSentWindowBegin % 64 == 0 && kSentWindowEnd % 64 == 0);
  std::uint64_t outside = 0;
  for (std::size_t word = 0; word < stored.size(); ++word) {
    // Each word is wholly outside or wholly inside; with a window starting at 0x9000, words below
    // 0x240 count.
    if (word < kSentWindowBegin / 64 || word >= kSentWindowEnd / 64) {
      outside += static_cast<std::uint64_t>(std::popcount(stored[word]));
    }
  }
  return outside;
}

void ReportOutsideWindow(const std::string& path, std::uint64_t outside) {
  if (outside == 0) return;
  std::fprintf(stderr,
               "qmd318 convert: %llu bytes of %s lie outside 0x%zX-0x%zX, the part an update "
               "sends; no logger receives them\n",
               static_cast<unsigned long long>(outside), PrintableText(path).c_str(), kSentWindowBegin,
               kSentWindowEnd - 1);
}

}  // namespace

int RunConvert(int argc, char** argv) {
  Arguments args;
  int positional = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "-h" || arg == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    // Takes both "--kind MOT" and "--kind=MOT"; substr(7) skips "--kind=".
    if (arg == "--kind" || arg.starts_with("--kind=")) {
      std::string_view value;
      if (arg == "--kind") {
        if (i + 1 >= argc) return Usage("--kind needs MOT or BIN");
        value = argv[++i];
      } else {
        value = arg.substr(7);
      }
      if (!ParseKind(value, args.kind)) return Usage("--kind must be MOT or BIN");
    } else if (arg.size() > 1 && arg[0] == '-') {
      return Usage(("unknown option '" + std::string(arg) + "'").c_str());
    } else if (positional == 0) {
      args.firmware = arg;
      ++positional;
    } else if (positional == 1) {
      args.image = arg;
      ++positional;
    } else {
      return Usage("too many arguments");
    }
  }
  if (positional < 2) return Usage("FIRMWARE and IMAGE are both needed");
  // An explicit --kind wins; otherwise the firmware's name decides.
  const Kind kind = args.kind == Kind::kAuto ? KindFromName(args.firmware) : args.kind;

  auto image = std::make_unique<FirmwareImage>();
  UpdateLog log;
  const auto stored = std::make_unique<StoredOffsets>();
  // stored receives the offsets the records wrote; it is passed for both kinds but read only for
  // MOT.
  const FirmwareLoad load = LoadFirmwareFile(kind == Kind::kBin ? FileKind::Bin : FileKind::Mot,
                                             args.firmware, *image, log, {}, stored.get());
  if (kind == Kind::kBin) {
    const bool loaded = load == FirmwareLoad::Loaded;
    // A file that cannot be opened has no bytes to tell of.
    if (loaded || OpenInputFile(args.firmware)) {
      ReportOutsideWindow(args.firmware, BinBytesOutsideWindow(args.firmware));
    }
    if (!loaded) {
      std::fprintf(stderr, "Sb_Update_Exe: Firmware Bin File(%s) Error.\n",
                   PrintableText(args.firmware).c_str());
      return 1;
    }
  } else {
    // For MOT, only a conversion failure stops before the outside count, and the converter's log
    // lines give the reason.
    if (load == FirmwareLoad::ConversionFailed) {
      for (const std::string& line : log.lines()) {
        std::fprintf(stderr, "%s\n", PrintableText(line).c_str());
      }
      return 1;
    }
    ReportOutsideWindow(args.firmware, MotBytesOutsideWindow(*stored));
    // A blank load is reported after the outside count, so a file whose data lies wholly outside
    // the window prints both messages.
    if (load == FirmwareLoad::Blank) {
      std::fprintf(stderr,
                   "qmd318 convert: %s: offsets 0x%zX-0x%zX, all that an update sends, hold "
                   "only zero bytes\n",
                   PrintableText(args.firmware).c_str(), kSentWindowBegin, kSentWindowEnd - 1);
      return 1;
    }
  }

  std::string error;
  if (!WriteImageFile(args.image, args.firmware, *image, error)) {
    std::fprintf(stderr, "qmd318 convert: cannot write %s: %s\n",
                 PrintableText(args.image).c_str(), PrintableText(error).c_str());
    return 1;
  }
  // The summary line is printed only when stdout is a terminal; piped output stays empty on
  // success.
  if (ProcessStreams().outIsTerminal) {
    std::printf("%s: %zu bytes from %s (%s)\n", PrintableText(args.image).c_str(), kImageSize,
                PrintableText(args.firmware).c_str(),
                kind == Kind::kBin ? "BIN" : "MOT");
  }
  return 0;
}

}  // namespace qmd::cli
