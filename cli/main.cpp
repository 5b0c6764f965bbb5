/*
 * Entry point of qmd318. It turns the command line into UTF-8 strings and rebuilds argv from them.
 * It answers help and version itself and passes every other command to its Run function, which
 * sees the command word as its argv[0]. No command, or an unknown one, gives usage text and status
 * 2.
 */
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "cli/commands.h"
#include "cli/console.h"
#include "cli/resource_library.h"
#include "cli/update_folder.h"
#include "cli/usage_error.h"
#include "update/update_journal.h"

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
    "  trace     summarise a recorded update (trace show FILE)\n"
    "  history   the updates this user ran, newest first; 'history verify'\n"
    "  package   write a package's manifest for signing, or check a package\n"
    "\n"
    "The update package (control file, firmware, log) is the folder named with\n"
    "--dir; without it, the current folder for an installed qmd318 (cd into the\n"
    "package first), the folder of this program for a portable copy.\n"
    "\n"
    "options:\n"
    "  --help, -h  show this text; 'qmd318 COMMAND --help' shows a command's\n"
    "  --version, -V, version\n"
    "              show the version\n";

constexpr std::string_view kShortUsage =
    "usage: qmd318 update|convert|ports|trace|history|package [ARGS]\n"
    "       qmd318 COMMAND --help shows a command's options\n"
    "       qmd318 --help shows every command; qmd318 --version the version\n";

constexpr std::string_view kCommands[] = {"update", "convert", "ports", "trace", "history",
                                          "package", "help", "version", "--help", "--version"};

}  // namespace

int main(int rawArgc, char** rawArgv) {
  qmd::cli::PrepareConsole();
  // argv[0] is the command's own name from here on; every argument is UTF-8.
  std::vector<std::string> arguments = qmd::cli::CommandLineArguments(rawArgc, rawArgv);
  // If the system passes no argv[0], "qmd318" takes its place, so argv[1] is still the command.
  arguments.insert(arguments.begin(), rawArgc > 0 ? rawArgv[0] : "qmd318");
  // The pointers point into the strings of `arguments`, so the vector must not grow or shrink
  // after this. The trailing nullptr keeps argv[argc] null, as in a real main.
  std::vector<char*> pointers;
  for (std::string& argument : arguments) pointers.push_back(argument.data());
  pointers.push_back(nullptr);
  const int argc = static_cast<int>(arguments.size());
  char** argv = pointers.data();

  // With no command at all, the full usage goes to stderr with status 2, the usage-error status.
  if (argc < 2) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::string_view command = argv[1];
  if (command == "--help" || command == "-h" || command == "help" ||
      qmd::cli::IsSystemHelpSwitch(command)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (command == "--version" || command == "-V" || command == "version") {
    // QMD_VERSION must expand to a string literal, since it is joined onto "qmd318 " at compile
    // time.
    std::puts("qmd318 " QMD_VERSION);
    // Version output also names the resource library found for the update folder and the journal's
    // status, one line each.
    std::fputs(qmd::cli::ResourceLibraryLine(
                   qmd::cli::UseResourceLibrary(qmd::cli::UpdateFolderHere())).c_str(), stdout);
    std::fputs(qmd::JournalStatusLine().c_str(), stdout);
    return 0;
  }
  // Passing argc - 1 and argv + 1 makes the command word each Run function's argv[0].
  if (command == "update") return qmd::cli::RunUpdate(argc - 1, argv + 1);
  if (command == "convert") return qmd::cli::RunConvert(argc - 1, argv + 1);
  if (command == "ports") return qmd::cli::RunPorts(argc - 1, argv + 1);
  if (command == "trace") return qmd::cli::RunTrace(argc - 1, argv + 1);
  if (command == "history") return qmd::cli::RunHistory(argc - 1, argv + 1);
  if (command == "package") return qmd::cli::RunPackage(argc - 1, argv + 1);
  // A word starting with '-' is reported as an unknown option, any other as an unknown command.
  // kCommands gives the known words to compare it with.
  qmd::cli::PrintUsageError(
      "qmd318",
      qmd::cli::UnknownArgument(command, kCommands, command.starts_with('-') ? "option" : "command"),
      kShortUsage);
  return 2;
}
