#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "cli/bench_update.h"
#include "cli/commands.h"
#include "cli/discovery_report.h"
#include "cli/dry_run.h"
#include "cli/update_folder.h"
#include "cli/update_trace.h"
#include "cli/interrupt_watch.h"
#include "link/executable_path.h"
#include "cli/terminal_ui.h"
#include "cli/update_result.h"
#include "link/clock.h"
#include "resources/catalogue.h"
#include "update/control_settings.h"
#include "update/stoppable_port.h"
#include "update/update_command.h"

namespace qmd::cli {
namespace {

constexpr const char* kUpdateUsage =
    "usage: qmd318 update [--dir DIR] [--port DEVICE] [--yes] [--quiet] [--trace FILE]\n"
    "                     [--dry-run]\n"
    "       qmd318 update --all|--watch [--dir DIR] [--yes] [--quiet]\n"
    "\n"
    "Runs one firmware update, as the dialog's Update button does: reads\n"
    "Update318Mng.txt, finds the one connected QMD-318 by its USB IDs, writes the\n"
    "firmware it names, and writes the update log. Progress goes to stderr: a bar\n"
    "redrawn in place on a terminal, otherwise (a pipe, a log) a line every ten\n"
    "blocks.\n"
    "\n"
    "options:\n"
    "  --dir DIR       the update package's folder: the control file, the firmware\n"
    "                  and the log (default: the current folder for an installed\n"
    "                  qmd318, the one in a system folder; the directory of this\n"
    "                  executable for a portable copy)\n"
    "  --port DEVICE   use this serial device (e.g. /dev/ttyACM0, or COM3 on\n"
    "                  Windows); skips discovery\n"
    "  --all           update every QMD-318 plugged in, all at once; each logger's\n"
    "                  log is the control file's log name with -COM<n> before its\n"
    "                  extension (update.log: update-COM7.log)\n"
    "  --watch         as --all, then keep going: update each logger plugged in\n"
    "                  later, once per plug-in; Ctrl-C ends with a summary\n"
    "  --yes, -y       answer Yes to every question (without a terminal on stdin and\n"
    "                  without --yes, every question is answered No)\n"
    "  --quiet, -q     show no progress (messages, questions and the summary stay)\n"
    "  --trace FILE    record every byte to and from the logger in FILE (JSON lines)\n"
    "  --dry-run       find and identify the logger and load the firmware, then stop\n"
    "                  before the erase question: nothing is erased, written or logged\n"
    "  --help, -h      show this text\n"
    "\n"
    "exit status: 0 update completed (every update, with --all or --watch),\n"
    "             1 an update failed or did not start,\n"
    "             2 usage error, 130 stopped by Ctrl-C, SIGTERM or SIGHUP\n";

struct UpdateOptions {
  std::optional<std::string> dir;
  std::optional<std::string> port;
  std::optional<std::string> trace;
  bool yes = false;
  bool all = false;
  bool watch = false;
  bool dryRun = false;
  bool quiet = false;
  bool help = false;
};

// Accepts "--name VALUE" and "--name=VALUE". Returns nothing on a usage error
// (already reported).
std::optional<UpdateOptions> ParseOptions(int argc, char** argv) {
  UpdateOptions options;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    std::optional<std::string>* valued = nullptr;
    std::string_view name = arg.substr(0, arg.find('='));
    if (name == "--dir") valued = &options.dir;
    if (name == "--port") valued = &options.port;
    if (name == "--trace") valued = &options.trace;
    if (valued != nullptr) {
      if (name.size() < arg.size()) {
        *valued = std::string(arg.substr(name.size() + 1));
      } else if (i + 1 < argc) {
        *valued = std::string(argv[++i]);
      } else {
        std::fprintf(stderr, "qmd318 update: %s needs a value\n\n%s", argv[i], kUpdateUsage);
        return std::nullopt;
      }
      if ((*valued)->empty()) {
        std::fprintf(stderr, "qmd318 update: %.*s needs a value\n\n%s",
                     static_cast<int>(name.size()), name.data(), kUpdateUsage);
        return std::nullopt;
      }
    } else if (arg == "--yes" || arg == "-y") {
      options.yes = true;
    } else if (arg == "--all") {
      options.all = true;
    } else if (arg == "--watch") {
      options.watch = true;
    } else if (arg == "--dry-run") {
      options.dryRun = true;
    } else if (arg == "--quiet" || arg == "-q") {
      options.quiet = true;
    } else if (arg == "--help" || arg == "-h") {
      options.help = true;
    } else {
      std::fprintf(stderr, "qmd318 update: unknown argument '%s'\n\n%s", argv[i], kUpdateUsage);
      return std::nullopt;
    }
  }
  if ((options.all || options.watch) && options.port) {
    std::fprintf(stderr, "qmd318 update: --port names one logger; --all and --watch find them\n\n%s",
                 kUpdateUsage);
    return std::nullopt;
  }
  if ((options.all || options.watch) && (options.trace || options.dryRun)) {
    std::fprintf(stderr, "qmd318 update: --trace and --dry-run take one logger, not --all or --watch\n\n%s",
                 kUpdateUsage);
    return std::nullopt;
  }
  return options;
}

}  // namespace

int RunUpdate(int argc, char** argv) {
  const std::optional<UpdateOptions> options = ParseOptions(argc, argv);
  if (!options) return 2;
  if (options->help) {
    std::fputs(kUpdateUsage, stdout);
    return 0;
  }
  std::error_code noCurrentDir;
  std::string currentDir = std::filesystem::current_path(noCurrentDir).string();
  if (noCurrentDir) currentDir = ".";
  const UpdateFolder folder = FindUpdateFolder(options->dir, IsInstalledCopy(GetProgramDir()),
                                               GetProgramDir(), currentDir);
  const std::string& programDir = folder.path;
  const TerminalStreams streams = ProcessStreams();
  IgnoreBrokenPipe();
  InterruptWatch watch;
  watch.ExitOnStopSignals();
  if (options->all || options->watch) {
    BenchOptions bench;
    bench.programDir = programDir;
    bench.assumeYes = options->yes;
    bench.watch = options->watch;
    bench.quiet = options->quiet;
    DiscoveredBenchPorts ports;
    const int result = RunBench(bench, ports, streams, watch);
    if (!folder.hint.empty()) std::fprintf(stderr, "%s\n", folder.hint.c_str());
    return result;
  }

  UpdaterState state;
  ControlSettings settings;
  std::int32_t updateInProgress = 0;
  Clock& clock = DefaultClock();
  TerminalUi ui(state, streams, options->yes, clock, &watch);
  ui.SetProgressStyle(ChooseProgressStyle(streams.errIsTerminal, options->quiet));

  LinkServices services;
  services.clock = &clock;
  services.dispatchPendingEvents = [&ui] { ui.DispatchPendingEvents(); };
  ReportingPortAccess discovered(services, [&ui](std::string_view text) { ui.Notice(text); });
  const std::unique_ptr<PortAccess> fixed =
      options->port ? MakeFixedPortAccess(services, *options->port) : nullptr;
  const StopCheck stopRequested = [&watch] { return watch.StopRequested(); };
  StoppablePortAccess stoppablePorts(fixed ? *fixed : discovered, stopRequested,
                                     [&watch] { watch.Arm(); });

  const DeviceNamer deviceName = [&options](int portNumber) {
    return options->port ? *options->port : PortDevicePath(static_cast<std::uint16_t>(portNumber));
  };
  std::optional<UpdateTrace> trace;
  if (options->trace) {
    std::string error;
    trace = StartUpdateTrace(*options->trace, clock, stoppablePorts, deviceName, error);
    if (!trace) {
      ui.Notice("qmd318: cannot record the trace: " + error);
      return 1;
    }
  }
  PortAccess& access = trace ? static_cast<PortAccess&>(*trace->ports) : stoppablePorts;

  ui.SetControlFilePath(JoinPath(programDir, kControlFileName));
  UpdateSession session{ui, state, settings, programDir, updateInProgress, access, stopRequested};
  if (options->dryRun) {
    const int result = RunDryRun(session, deviceName, stdout);
    if (!folder.hint.empty()) ui.Notice(folder.hint);
    return result;
  }
  const int logResult = OnUpdateClicked(session);
  if (!folder.hint.empty()) ui.Notice(folder.hint);
  if (std::string hint = discovered.HintForRefusedPorts(); !hint.empty()) {
    hint.pop_back();
    ui.Notice(hint);
  }
  if (trace && !trace->writer->ok()) {
    ui.Notice("qmd318: the trace " + *options->trace + " could not be written completely");
  }

  if (logResult == kLogWriteError) {
    ui.Notice("qmd318: the log file " + JoinPath(programDir, settings.logFileName) +
              " could not be written completely");
  } else if (logResult == kLogNotCreated) {
    ui.Notice("qmd318: the log file " + JoinPath(programDir, settings.logFileName) +
              " could not be created");
  }
  // A stop asked for after the last write came too late to matter.
  if (UpdateCompleted(state.updateLog)) return 0;
  if (watch.StopRequested()) {
    ui.Notice(LoadText(msg::kUpdateAgain));
    return kExitStopped;
  }
  return 1;
}

}  // namespace qmd::cli
