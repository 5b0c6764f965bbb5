/*
 * Runs "update": one firmware update, or with --all or --watch every connected logger through
 * RunBench. RunUpdate parses and cross-checks the options, finds the update folder, refuses
 * outputs that would share a file, installs the stop-signal watch and opens the optional report,
 * all before either mode starts. A single update then stacks port accesses, each wrapping the one
 * before: discovery or a fixed port, then stop checks, then the optional byte trace, then identity
 * recording, then history. RunDryRun or RunUpdateCommand drives that stack through an
 * UpdateSession. Afterwards the outcome becomes report and journal records, a history end and
 * notices, and the exit status is 0, 1 or the stop status.
 */
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/paths.h"
#include "base/printable_text.h"
#include "cli/bench_update.h"
#include "cli/commands.h"
#include "cli/discovery_report.h"
#include "cli/dry_run.h"
#include "cli/resource_library.h"
#include "cli/update_folder.h"
#include "cli/update_trace.h"
#include "cli/usage_error.h"
#include "cli/interrupt_watch.h"
#include "cli/last_update.h"
#include "base/executable_path.h"
#include "cli/terminal_ui.h"
#include "trace/identity_capture.h"
#include "base/who_where.h"
#include "history/update_history.h"
#include "cli/update_report.h"
#include "cli/words.h"
#include "link/clock.h"
#include "resources/catalogue.h"
#include "update/control_settings.h"
#include "update/stoppable_port.h"
#include "update/update_command.h"
#include "update/update_journal.h"
#include "update/update_reason.h"

namespace qmd::cli {
namespace {

constexpr const char* kUpdateUsage =
    "usage: qmd318 update [--dir DIR] [--port DEVICE] [--yes] [--quiet] [--trace FILE]\n"
    "                     [--dry-run] [--report FILE] [--bench NAME] [--history FILE]\n"
    "                     [--allow-downgrade]\n"
    "       qmd318 update --all|--watch [--dir DIR] [--yes] [--quiet] [--report FILE]\n"
    "                     [--trace DIR] [--bench NAME] [--history FILE]\n"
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
    "  --port usb:LOCATION\n"
    "                  the logger at this USB location, as 'qmd318 ports' shows it\n"
    "                  (e.g. usb:1-1.3.2, the socket on the hub, whatever its port)\n"
    "  --all           update every QMD-318 plugged in, all at once; each logger's\n"
    "                  log is the control file's log name with -COM<n> before its\n"
    "                  extension (update.log: update-COM7.log; a port's later\n"
    "                  updates in the same run: update-COM7-2.log, ...)\n"
    "  --watch         as --all, then keep going: update each logger plugged in\n"
    "                  later, once per plug-in; Ctrl-C ends with a summary\n"
    "  --yes, -y       answer Yes to every question (without a terminal on stdin and\n"
    "                  without --yes, every question is answered No)\n"
    "  --quiet, -q     show no progress (messages, questions and the summary stay)\n"
    "  --trace FILE    record every byte to and from the logger in FILE (JSON lines);\n"
    "                  with --all or --watch, FILE is a folder and each update is\n"
    "                  recorded to trace-COM<n>.jsonl in it, or to the first free\n"
    "                  of trace-COM<n>-2.jsonl, -3, ...: no trace is written over\n"
    "  --report FILE   add one JSON line per logger update to FILE as it ends:\n"
    "                  port, times, result and reason, firmware, identification,\n"
    "                  log file (an existing FILE is added to, never emptied)\n"
    "  --bench NAME    the bench's name in the records (default: the host name)\n"
    "  --history FILE  the history database every update is kept in (default:\n"
    "                  $XDG_STATE_HOME/qmd318-updater/history.db, on Windows\n"
    "                  %LOCALAPPDATA%\\qmd318-updater\\history.db; see\n"
    "                  'qmd318 history')\n"
    "  --dry-run       find and identify the logger and load the firmware, then stop\n"
    "                  before the erase question: nothing is erased, written or logged\n"
    "  --allow-downgrade\n"
    "                  write a signed package older than one this computer has\n"
    "                  accepted\n"
    "  --help, -h      show this text\n"
    "\n"
    "With a minisign public key (*.pub) in the trusted keys' folder (installed:\n"
    "/etc/qmd318-updater/trusted-keys/ or /usr/share/qmd318-updater/trusted-keys/;\n"
    "portable: trusted-keys beside this program), only a package whose\n"
    "Update318Pkg.json one of them signed, and whose files match it, is written;\n"
    "any other is refused before the logger is touched.\n"
    "\n"
    "exit status: 0 update completed (every update, with --all or --watch),\n"
    "             1 an update failed or did not start,\n"
    "             2 usage error, 130 stopped by Ctrl-C, SIGTERM or SIGHUP\n";

// A --port value starting with this names a USB location instead of a device.
constexpr std::string_view kUsbPrefix = "usb:";

// What a usage error shows; --help shows the whole text above.
constexpr std::string_view kUpdateShortUsage =
    "usage: qmd318 update [--dir DIR] [--port DEVICE|usb:LOCATION] [--yes] [OPTION]...\n"
    "       qmd318 update --all|--watch [--dir DIR] [--yes] [OPTION]...\n"
    "       qmd318 update --help shows every option\n";

// The option names UnknownArgument is given to build its message about an unknown argument.
constexpr std::string_view kUpdateOptions[] = {
    "--dir", "--port", "--trace", "--report", "--bench", "--history", "--yes", "--all",
    "--watch", "--dry-run", "--allow-downgrade", "--quiet", "--help"};

void UsageError(const std::string& problem) {
  PrintUsageError("qmd318 update", problem, kUpdateShortUsage);
}

// An unset optional means the option was not given; all flags start false.
struct UpdateOptions {
  std::optional<std::string> dir;
  std::optional<std::string> port;
  std::optional<std::string> trace;
  std::optional<std::string> report;
  std::optional<std::string> bench;
  std::optional<std::string> history;
  bool yes = false;
  bool all = false;
  bool watch = false;
  bool dryRun = false;
  bool quiet = false;
  bool allowDowngrade = false;
  bool help = false;
};

// Accepts "--name VALUE" and "--name=VALUE". Returns nothing on a usage error
// (already reported).
std::optional<UpdateOptions> ParseOptions(int argc, char** argv) {
  // A later copy of an option that takes a value overwrites the earlier one.
  UpdateOptions options;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    std::optional<std::string>* valued = nullptr;
    // `name` is the text before the first '=': "--dir=pkg" gives "--dir". The flags below are
    // compared whole, so "--yes=1" is an unknown argument.
    std::string_view name = arg.substr(0, arg.find('='));
    if (name == "--dir") valued = &options.dir;
    if (name == "--port") valued = &options.port;
    if (name == "--trace") valued = &options.trace;
    if (name == "--report") valued = &options.report;
    if (name == "--bench") valued = &options.bench;
    if (name == "--history") valued = &options.history;
    if (valued != nullptr) {
      // With '=' the value is the rest of the argument; otherwise it is the next argument,
      // whatever it looks like: "--dir --yes" sets dir to "--yes".
      if (name.size() < arg.size()) {
        *valued = std::string(arg.substr(name.size() + 1));
      } else if (i + 1 < argc) {
        *valued = std::string(argv[++i]);
      } else {
        UsageError(std::string(name) + " needs a value");
        return std::nullopt;
      }
      // "--dir=" and an empty next argument are refused just like a missing value.
      if ((*valued)->empty()) {
        UsageError(std::string(name) + " needs a value");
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
    } else if (arg == "--allow-downgrade") {
      options.allowDowngrade = true;
    } else if (arg == "--quiet" || arg == "-q") {
      options.quiet = true;
    } else if (arg == "--help" || arg == "-h") {
      options.help = true;
    } else {
      UsageError(UnknownArgument(arg, kUpdateOptions));
      return std::nullopt;
    }
  }
  // "usb:" alone names no logger: a script's empty $LOC must not update whichever is there.
  if (options.port && *options.port == kUsbPrefix) {
    UsageError("--port usb: needs the logger's USB location, as 'qmd318 ports' shows it "
               "(usb:1-1.3.2)");
    return std::nullopt;
  }
  // The checks below reject combinations only after every argument parsed, so the order of options
  // on the command line does not matter.
  if ((options.all || options.watch) && options.port) {
    UsageError("--port names one logger; --all and --watch find them");
    return std::nullopt;
  }
  if (options.dryRun && options.report) {
    UsageError("--dry-run updates nothing to report");
    return std::nullopt;
  }
  if ((options.all || options.watch) && options.dryRun) {
    UsageError("--dry-run takes one logger, not --all or --watch");
    return std::nullopt;
  }
  return options;
}

// Two of the run's outputs that lead to one file would wreck each other:
// what is wrong, or null. The bench's logs are named per port and kept off
// the report as they are opened.
const char* OutputsClash(const UpdateOptions& options, const std::string& programDir) {
  if (options.report && options.trace && NameSameFile(*options.report, *options.trace)) {
    return "--report and --trace name the same file";
  }
  if (options.all || options.watch) return nullptr;
  ControlSettings settings;
  ReadControlFile(JoinPath(programDir, kControlFileName), settings);
  if (settings.logFileName.empty()) return nullptr;
  const std::string log = JoinPath(programDir, settings.logFileName);
  if (options.report && NameSameFile(*options.report, log)) {
    return "--report names the update's log file";
  }
  if (options.trace && NameSameFile(*options.trace, log)) {
    return "--trace names the update's log file";
  }
  return nullptr;
}

// The loggers discovery sees, for a --port that found none where it named.
std::string LoggersSeen() {
  std::string seen;
  // Each logger is shown as its port label with its USB location, or with the device path when it
  // has no location, joined by the list separator.
  for (const UsbPortDetails& device : Usb_PortDetails(LoggerIdText())) {
    if (!seen.empty()) seen += Say(Word::ListSeparator);
    const std::string path = PortDevicePath(static_cast<std::uint16_t>(device.portNumber));
    seen += PortLabel(device.portNumber) + " (" +
            (device.location.empty() ? path : "usb:" + PrintableText(device.location)) + ")";
  }
  return seen.empty() ? std::string(Say(Word::NoLoggerSeen)) : seen;
}

}  // namespace

// Nothing is opened or written before parsing, the help text and the output clash check have all
// passed.
int RunUpdate(int argc, char** argv) {
  const std::optional<UpdateOptions> options = ParseOptions(argc, argv);
  if (!options) return 2;
  if (options->help) {
    std::fputs(kUpdateUsage, stdout);
    return 0;
  }
  // The folder comes from --dir, from whether this copy is installed, the executable's folder and
  // the current folder; everything below reads and writes relative to `programDir`.
  const UpdateFolder folder = FindUpdateFolder(options->dir, IsInstalledCopy(GetProgramDir()),
                                               GetProgramDir(), CurrentFolder());
  const std::string& programDir = folder.path;
  UseResourceLibrary(programDir);
  // A clash is a usage error, exit 2, found before any report, trace or logger is opened.
  if (const char* clash = OutputsClash(*options, programDir)) {
    UsageError(clash);
    return 2;
  }
  const std::string folderHint = UpdateFolderHint(folder);
  const TerminalStreams streams = ProcessStreams();
  IgnoreBrokenPipe();
  InterruptWatch watch;
  watch.ExitOnStopSignals();
  const RunFacts run = ThisRun(options->bench);
  std::unique_ptr<UpdateReport> report;
  // The report is opened once, before the choice of mode, and both modes share it; a report that
  // cannot be created ends the run with 1.
  if (options->report) {
    std::string error;
    report = UpdateReport::Create(*options->report, error, PackageFilesInUse(programDir), run);
    if (!report) {
      std::fprintf(stderr, "%s\n", Say(Word::ReportNotWritable, {error}).c_str());
      return 1;
    }
  }
  if (options->all || options->watch) {
    BenchOptions bench;
    bench.programDir = programDir;
    bench.assumeYes = options->yes;
    bench.watch = options->watch;
    bench.report = report.get();
    bench.run = run;
    // An absent --history is passed as an empty path; the result may be null, in which case
    // `noFloor` is used instead of the history below.
    const auto history = UpdateHistory::Open(
        options->history.value_or(""), run,
        [&streams](const std::string& text) { std::fprintf(streams.err, "qmd318: %s\n", text.c_str()); });
    bench.history = history.get();
    // The folder is created if needed, and its creation error is ignored; only whether the path is
    // then a directory decides.
    if (options->trace) {
      std::error_code error;
      std::filesystem::create_directories(*options->trace, error);
      if (!std::filesystem::is_directory(*options->trace, error)) {
        std::fprintf(stderr, "%s\n", Say(Word::TracesNotFolder, {*options->trace}).c_str());
        return 1;
      }
      bench.traceDir = *options->trace;
    }
    bench.quiet = options->quiet;
    // `noFloor` must outlive RunBench, since `bench.trust.floor` may point at it.
    NoSequenceFloor noFloor;
    bench.trust = MachineTrust();
    bench.trust.floor = history ? static_cast<SequenceFloor*>(history.get()) : &noFloor;
    bench.trust.allowDowngrade = options->allowDowngrade;
    gang::DiscoveredGangPorts ports;
    const int result = RunBench(bench, ports, streams, watch);
    if (!folderHint.empty()) std::fprintf(stderr, "%s\n", folderHint.c_str());
    return result;
  }

  UpdaterState state;
  ControlSettings settings;
  // Passed by reference into the session below.
  std::int32_t updateInProgress = 0;
  Clock& clock = DefaultClock();
  TerminalUi ui(state, streams, options->yes, clock, &watch);
  ui.SetProgressStyle(ChooseProgressStyle(streams.errIsTerminal, options->quiet));

  LinkServices services;
  services.clock = &clock;
  services.dispatchPendingEvents = [&ui] { ui.DispatchPendingEvents(); };
  // "usb:1-1.3.2" gives byLocation with the location "1-1.3.2" handed to discovery; any other
  // --port leaves it empty.
  const bool byLocation = options->port && options->port->starts_with(kUsbPrefix);
  ReportingPortAccess discovered(services, [&ui](std::string_view text) { ui.Notice(text); },
                                 byLocation ? options->port->substr(kUsbPrefix.size()) : "");
  // A fixed port is made only for a --port that is not a USB location; otherwise discovery serves.
  const std::unique_ptr<PortAccess> fixed =
      options->port && !byLocation ? MakeFixedPortAccess(services, *options->port) : nullptr;
  const StopCheck stopRequested = [&watch] { return watch.StopRequested(); };
  // Stop checks wrap whichever access is in use, so every later layer sees them.
  StoppablePortAccess stoppablePorts(fixed ? *fixed : discovered, stopRequested,
                                     [&watch] { watch.Arm(); });

  // With a fixed port every port number maps to the --port text; otherwise to that number's device
  // path.
  const DeviceNamer deviceName = [&fixed, &options](int portNumber) {
    return fixed ? *options->port : PortDevicePath(static_cast<std::uint16_t>(portNumber));
  };
  std::optional<UpdateTrace> trace;
  if (options->trace) {
    std::string error;
    trace = StartUpdateTrace(*options->trace, programDir, clock, stoppablePorts, deviceName, error,
                             PackageFirmware(programDir));
    if (!trace) {
      ui.Notice(Say(Word::TraceNotWritable, {error}));
      return 1;
    }
  }
  // The trace, when present, wraps the stoppable access, so it records what passes through the
  // stop checks; without it the recording layer wraps them directly.
  PortAccess& traced = trace ? static_cast<PortAccess&>(*trace->ports) : stoppablePorts;
  IdentityCapture identity;
  RecordingPortAccess recording(traced, identity, deviceName);
  const auto history = UpdateHistory::Open(
      options->history.value_or(""), run, [&ui](const std::string& text) { ui.Notice("qmd318: " + text); });
  const std::string recordId = RandomId();
  // The callback captures by reference, so it reads `settings` and `state` as the session has
  // filled them when the port is used, not as they are now.
  HistoryPortAccess access(recording, history.get(), [&](int portNumber) {
    HistoryStart start;
    // A fixed port is recorded as port 0, with its name in `device` and no discovered details.
    start.portNumber = fixed ? 0 : portNumber;
    start.device = deviceName(portNumber);
    if (!fixed) start.where = discovered.DetailsOf(portNumber);
    start.versionLabel = settings.versionLabel;
    start.firmwareFile = settings.firmwareFileName;
    start.dryRun = options->dryRun;
    start.signature = SignatureRecord(state.packageVerdict);
    if (history) {
      if (const auto last = history->LastUpdate(start.where)) ui.Notice(LastUpdateLine(*last));
    }
    return start;
  }, recordId);
  // Each block count reported by the UI is passed on to the history access.
  ui.SetBlockHook([&access](int blocks) { access.Progress(blocks); });

  ui.SetControlFilePath(JoinPath(programDir, kControlFileName));
  UpdateSession session{ui, state, settings, programDir, updateInProgress, access, stopRequested};
  // The report and trace paths are listed to the session as outputs of this run.
  if (options->report) session.otherOutputs.push_back(*options->report);
  if (options->trace) session.otherOutputs.push_back(*options->trace);
  // The dry run reads the floor too; only a completed update raises it.
  NoSequenceFloor noFloor;
  session.trust = MachineTrust();
  session.trust.floor = history ? static_cast<SequenceFloor*>(history.get()) : &noFloor;
  session.trust.allowDowngrade = options->allowDowngrade;
  // The hint's last character is dropped before it is shown; an empty hint shows nothing.
  const auto tellRefusedPorts = [&discovered, &ui] {
    if (std::string hint = discovered.HintForRefusedPorts(); !hint.empty()) {
      hint.pop_back();
      ui.Notice(hint);
    }
  };
  // A --port that found no logger says what it looked for and what is there.
  const auto tellNamedPortEmpty = [&options, &ui](const UpdateOutcome& outcome) {
    // Only a --port run whose reason is NotConnected gets this notice.
    if (options->port && ReasonOf(outcome, 0) == UpdateReason::NotConnected) {
      ui.Notice(Say(Word::NamedPortNoLogger, {*options->port, LoggersSeen()}));
    }
  };
  // A dry run returns here: the history gets an end record with only its result and end time, and
  // no report or journal record is written.
  if (options->dryRun) {
    UpdateOutcome notStarted;
    const int status = RunDryRun(session, identity, deviceName, stdout, &notStarted);
    if (status != 0) tellNamedPortEmpty(notStarted);
    // Marked as a dry run; it ends where it meant to, or short of it.
    ReportRecord dry;
    dry.result = status == 0 ? UpdateResult::Completed : UpdateResult::Failed;
    dry.end = std::chrono::system_clock::now();
    access.End(dry);
    if (!folderHint.empty()) ui.Notice(folderHint);
    tellRefusedPorts();
    return status;
  }
  // The start time is taken before the update runs, for every record made from this outcome.
  const WallTime start = std::chrono::system_clock::now();
  const UpdateOutcome outcome = RunUpdateCommand(session);
  const int logResult = outcome.logResult;
  tellNamedPortEmpty(outcome);
  // No package line is shown when the control file itself was at fault.
  if (outcome.failureBox != msg::kControlFileFaulty) {
    ui.Notice("Package: " + PackageStatusLine(outcome.package));
  }
  // Every record goes to the journal; to the report when there is one.
  const auto appendToReport = [&](const ReportRecord& record) {
    if (!report) return;
    if (std::string why; !report->Append(record, &why)) {
      ui.Notice(Say(Word::ReportRecordLost, {RecordLabel(record), report->path(), why}));
    }
  };
  const auto addRecord = [&](const ReportRecord& record) {
    JournalUpdateEnded(record, run);
    appendToReport(record);
  };
  // Not started: a refused package adds its journal entry and one report record; each refused port
  // adds one record to both journal and report.
  if (outcome.result == UpdateResult::NotStarted) {
    if (!outcome.package.Accepted()) {
      JournalPackageRefused(outcome.package, settings, programDir, run);
      // Refused before any port was looked for: a report record of its own,
      // which says why (the journal's entry for it is the one above).
      ReportRecord refused = RecordOfUpdate(outcome, state, settings, {});
      // Port 0 and, with a fixed port, its --port text as the device.
      refused.portNumber = 0;
      refused.device = fixed ? *options->port : std::string();
      refused.start = start;
      refused.end = std::chrono::system_clock::now();
      appendToReport(refused);
    }
    // The loggers seen whose ports did not open: each an update that did not start.
    for (const PortProbe& probe : outcome.refusedPorts) {
      addRecord(RecordOfRefusedPort(probe, deviceName(probe.portNumber),
                                    discovered.DetailsOf(probe.portNumber), settings, start,
                                    outcome.package));
    }
  } else {
    // The log path stays empty when the control file names no log.
    const std::string logPath =
        settings.logFileName.empty() ? std::string() : JoinPath(programDir, settings.logFileName);
    ReportRecord record = RecordOfUpdate(outcome, state, settings, logPath);
    // A fixed port is recorded as port 0, its location set from the --port text with no discovered
    // details.
    if (fixed) {
      record.portNumber = 0;
      SetWhere(record, *options->port, {});
    } else {
      SetWhere(record, deviceName(outcome.portNumber), discovered.DetailsOf(outcome.portNumber));
    }
    record.start = start;
    record.end = std::chrono::system_clock::now();
    record.crc32 = WrittenFirmwareCrc(outcome, state);
    record.identity = identity.DataBytes();
    if (options->trace) record.tracePath = *options->trace;
    record.id = recordId;
    addRecord(record);
    // The history end is given the same full record the journal and report got.
    access.End(record);
  }
  if (!folderHint.empty()) ui.Notice(folderHint);
  tellRefusedPorts();
  // The trace writer's failure is reported after the update, not during it.
  if (trace && !trace->writer->ok()) {
    ui.Notice(Say(Word::TraceIncomplete, {*options->trace}));
  }

  if (logResult == kLogWriteError) {
    ui.Notice(Say(Word::LogFileIncomplete, {JoinPath(programDir, settings.logFileName)}));
  } else if (logResult == kLogNotCreated) {
    ui.Notice(Say(Word::LogFileNotCreated, {JoinPath(programDir, settings.logFileName)}));
  }
  // A stop asked for after the last write came too late to matter.
  if (outcome.result == UpdateResult::Completed) return 0;
  // A stop asked for before completion says to update again and returns the stopped status, not 1.
  if (watch.StopRequested()) {
    ui.Notice(LoadText(msg::kUpdateAgain));
    return kExitStopped;
  }
  return 1;
}

}  // namespace qmd::cli
