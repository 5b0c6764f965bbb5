#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "cli/commands.h"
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

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() { Close(); }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }
  int Close() {
    const int result = fd_ >= 0 ? ::close(fd_) : 0;
    fd_ = -1;
    return result;
  }

 private:
  int fd_;
};

bool WriteAll(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return true;
}

// Written beside the target and renamed over it: IMAGE is either the old file
// or the whole new image, never half of one.
bool WriteImageFile(const std::string& path, const FirmwareImage& image, std::string& error) {
  std::string temporary = path + ".XXXXXX";
  FileDescriptor fd(::mkostemp(temporary.data(), O_CLOEXEC));
  if (fd.get() < 0) {
    error = std::strerror(errno);
    return false;
  }
  const mode_t mask = ::umask(0);
  ::umask(mask);
  bool ok = ::fchmod(fd.get(), 0666 & ~mask) == 0 && WriteAll(fd.get(), image.bytes()) &&
            ::fsync(fd.get()) == 0;
  ok = fd.Close() == 0 && ok;
  if (ok) ok = ::rename(temporary.c_str(), path.c_str()) == 0;
  if (!ok) {
    error = std::strerror(errno);
    ::unlink(temporary.c_str());
  }
  return ok;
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
  if (!WriteImageFile(args.image, *image, error)) {
    std::fprintf(stderr, "qmd318 convert: cannot write %s: %s\n", args.image.c_str(), error.c_str());
    return 1;
  }
  if (::isatty(STDOUT_FILENO)) {
    std::printf("%s: %zu bytes from %s (%s)\n", args.image.c_str(), kImageSize, args.firmware.c_str(),
                kind == Kind::kBin ? "BIN" : "MOT");
  }
  return 0;
}

}  // namespace qmd::cli
