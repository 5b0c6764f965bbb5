#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "cli/commands.h"
#include "cli/replace_file.h"
#include "cli/terminal_ui.h"
#include "image/firmware_image.h"
#include "update/update_log.h"

namespace qmd::cli {
namespace {

constexpr const char* kUsage =
    "usage: qmd318 convert FIRMWARE IMAGE [--kind MOT|BIN]\n"
    "\n"
    "Loads or converts FIRMWARE exactly as an update would and writes the whole\n"
    "1 MiB firmware image (1048576 bytes) to IMAGE, replacing it.\n"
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

int Usage(const char* problem) {
  std::fprintf(stderr, "qmd318 convert: %s\n\n%s", problem, kUsage);
  return 2;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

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
  return path.size() >= 4 && EqualsIgnoringCase(path.substr(path.size() - 4), ".bin") ? Kind::kBin
                                                                                      : Kind::kMot;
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
  const Kind kind = args.kind == Kind::kAuto ? KindFromName(args.firmware) : args.kind;

  auto image = std::make_unique<FirmwareImage>();
  if (kind == Kind::kBin) {
    if (!LoadBinFile(args.firmware, *image)) {
      std::fprintf(stderr, "Sb_Update_Exe: Firmware Bin File(%s) Error.\n", args.firmware.c_str());
      return 1;
    }
  } else {
    UpdateLog log;
    if (Sb_Convert_File(args.firmware, *image, log, {}) < 0) {
      for (const std::string& line : log.lines()) std::fprintf(stderr, "%s\n", line.c_str());
      return 1;
    }
    if (IsImageBlank(*image)) {
      std::fprintf(stderr, "qmd318 convert: %s: the image holds only zero bytes\n",
                   args.firmware.c_str());
      return 1;
    }
  }

  std::string error;
  if (!WriteReplacing(args.image, image->bytes(), error)) {
    std::fprintf(stderr, "qmd318 convert: cannot write %s: %s\n", args.image.c_str(), error.c_str());
    return 1;
  }
  if (ProcessStreams().outIsTerminal) {
    std::printf("%s: %zu bytes from %s (%s)\n", args.image.c_str(), kImageSize, args.firmware.c_str(),
                kind == Kind::kBin ? "BIN" : "MOT");
  }
  return 0;
}

}  // namespace qmd::cli
