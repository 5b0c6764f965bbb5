#include <cstdio>
#include <cstring>
#include <string_view>

#include "cli/commands.h"

namespace {

constexpr const char* kUsage =
    "usage: qmd318 COMMAND [ARGS]\n"
    "\n"
    "Puts new firmware on a QMD-318 data logger from a terminal.\n"
    "\n"
    "commands:\n"
    "  update    run one firmware update, as the dialog's Update button does\n"
    "  convert   load or convert a firmware file into the 1 MiB image\n"
    "  ports     list the serial ports found for the logger's USB IDs\n"
    "\n"
    "Run 'qmd318 COMMAND --help' for a command's options;\n"
    "'qmd318 --version' shows the version.\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::string_view command = argv[1];
  if (command == "--help" || command == "-h" || command == "help") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (command == "--version") {
    std::puts("qmd318 " QMD_VERSION);
    return 0;
  }
  if (command == "update") return qmd::cli::RunUpdate(argc - 1, argv + 1);
  if (command == "convert") return qmd::cli::RunConvert(argc - 1, argv + 1);
  if (command == "ports") return qmd::cli::RunPorts(argc - 1, argv + 1);
  std::fprintf(stderr, "qmd318: unknown command '%s'\n\n%s", argv[1], kUsage);
  return 2;
}
