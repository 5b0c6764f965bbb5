// qmd318-sim: an emulated QMD-318 logger on a pseudo-terminal or a given terminal device.

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/file_open.h"
#include "sim/device_link.h"
#include "sim/logger_model.h"
#include "sim/pseudo_terminal.h"
#include "sim/replay_responder.h"
#include "sim/sim_loop.h"
#include "sim/sim_options.h"
#include "sim/stop_signals.h"
#include "sim/summary.h"
#include "sim/terminal_device.h"
#include "trace/replay_script.h"
#include "trace/trace_reader.h"

namespace {

// Exit status: 0 when all went well, 1 for a failed run, 2 for a bad command line.
constexpr int kExitDone = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

void Complain(const std::string& text) { std::cerr << "qmd318-sim: " << text << '\n'; }

// Succeeds only if the file opens, every byte is written and the close succeeds; release takes the
// stream from the handle so the close's result can be checked.
bool WriteFile(const std::string& path, const char* data, std::size_t size) {
  std::string why;
  qmd::FileHandle out = qmd::CreateOutputFile({{}, path, qmd::OutputName::Typed, {}}, &why);
  if (out && std::fwrite(data, 1, size, out.get()) == size && std::fclose(out.release()) == 0) {
    return true;
  }
  Complain("cannot write " + path + (why.empty() ? "" : ": " + why));
  return false;
}

// Each requested file is attempted even after an earlier one fails, since &= does not
// short-circuit; an empty path means that file was not asked for.
bool WriteResults(const qmd::SimOptions& options, const qmd::LoggerModel& model) {
  bool ok = true;
  if (!options.flashOut.empty()) {
    const auto flash = model.Flash();
    ok &= WriteFile(options.flashOut, reinterpret_cast<const char*>(flash.data()), flash.size());
  }
  if (!options.summary.empty()) {
    const std::string summary = qmd::FormatSummary(model);
    ok &= WriteFile(options.summary, summary.data(), summary.size());
  }
  return ok;
}

// The given device, or a pseudo-terminal with its link (and tree); the
// terminal's path goes to standard output once a host may open it.
std::unique_ptr<qmd::SimLine> OpenLine(const qmd::SimOptions& options,
                                       std::optional<qmd::SysfsTree>& tree,
                                       std::optional<qmd::DeviceLink>& link, std::string& error) {
  if (!options.ttyPath.empty()) {
    std::optional<qmd::TerminalDevice> device = qmd::TerminalDevice::Open(options.ttyPath, error);
    if (!device) return nullptr;
    // The path is printed only once the device is open, and endl flushes it at once for whoever
    // reads standard output.
    std::cout << options.ttyPath << std::endl;
    return std::make_unique<qmd::TerminalDevice>(std::move(*device));
  }
  std::optional<qmd::PseudoTerminal> terminal = qmd::PseudoTerminal::Open(error);
  if (!terminal) return nullptr;
  // The tree first: once the link is there, a host may look for the port.
  if (!options.sysfsDir.empty()) {
    // The tree's terminal entry takes the link's file name.
    const std::string ttyName = std::filesystem::path(options.linkPath).filename().string();
    std::optional<qmd::SysfsTree> made = qmd::SysfsTree::Create(
        options.sysfsDir, ttyName, {options.usbLocation, options.usbSerial}, error);
    if (!made) return nullptr;
    tree.emplace(std::move(*made));
  }
  std::optional<qmd::DeviceLink> made =
      qmd::DeviceLink::Create(options.linkPath, terminal->slavePath(), error);
  if (!made) return nullptr;
  link.emplace(std::move(*made));
  std::cout << terminal->slavePath() << std::endl;
  return std::make_unique<qmd::PseudoTerminal>(std::move(*terminal));
}

// The replay's verdict once the loop has ended.
int ReplayResult(qmd::SimEnd end, const qmd::ReplayResponder& replay) {
  // A replay mismatch is reported before a terminal failure; a clean end still fails when the host
  // stopped before every scripted request was matched.
  if (end == qmd::SimEnd::GaveUp) {
    Complain("replay: " + replay.Failure());
    return kExitFailed;
  }
  if (end == qmd::SimEnd::Failed) {
    Complain("the terminal failed");
    return kExitFailed;
  }
  if (!replay.Complete()) {
    Complain("replay: the host stopped after " + replay.Progress());
    return kExitFailed;
  }
  return kExitDone;
}

// Reads and checks the replay trace before opening any line, so a bad trace fails without a
// terminal ever appearing.
int Run(const qmd::SimOptions& options) {
  const qmd::SimStopSignals stop;
  std::string error;
  std::optional<qmd::ReplayResponder> replay;
  if (!options.replayPath.empty()) {
    qmd::Trace trace;
    if (!qmd::ReadTraceFile(options.replayPath, trace, error)) {
      Complain(error);
      return kExitFailed;
    }
    // A trace cut short is only a warning; the records before the break are still replayed.
    if (trace.cutShort) {
      Complain(options.replayPath + ":" + std::to_string(trace.cutShortAtLine) +
               ": the trace is cut short inside this record; replaying the " +
               std::to_string(trace.records.size()) + " records before it");
    }
    replay.emplace(qmd::BuildReplayScript(trace), options.fast);
  }
  // Declared before the line, so that the line closes first.
  std::optional<qmd::SysfsTree> tree;
  std::optional<qmd::DeviceLink> link;
  std::unique_ptr<qmd::SimLine> line = OpenLine(options, tree, link, error);
  if (!line) {
    Complain(error);
    return kExitFailed;
  }

  if (replay) {
    // A replay always ends when the host closes the terminal, whatever exitOnClose says.
    const qmd::SimEnd end = qmd::RunSimLoop(*line, *replay, true, stop);
    // Closes the terminal as soon as the loop ends, before the verdict or the result files; the
    // tree and link go on return.
    line.reset();
    return ReplayResult(end, *replay);
  }
  qmd::LoggerModel model(options.logger);
  qmd::ModelResponder responder(model, options.pace);
  const qmd::SimEnd end = qmd::RunSimLoop(*line, responder, options.exitOnClose, stop);
  line.reset();
  // Results are written even after a terminal failure, so what the model gathered is kept; the
  // failure still gives exit status 1.
  const bool written = WriteResults(options, model);
  if (end == qmd::SimEnd::Failed) {
    Complain("the terminal failed");
    return kExitFailed;
  }
  return written ? kExitDone : kExitFailed;
}

}  // namespace

int main(int argc, char** argv) {
  // Program name dropped; only the arguments are parsed.
  const std::vector<std::string> args(argv + 1, argv + argc);
  const qmd::SimCommandLine line = qmd::ParseSimCommandLine(args);
  switch (line.action) {
    case qmd::SimCommandLine::Action::Help:
      std::cout << qmd::SimUsage();
      return kExitDone;
    case qmd::SimCommandLine::Action::Version:
      std::cout << "qmd318-sim " QMD_VERSION "\n";
      return kExitDone;
    case qmd::SimCommandLine::Action::UsageError:
      Complain(line.error);
      std::cerr << "Try 'qmd318-sim --help'.\n";
      return kExitUsage;
    case qmd::SimCommandLine::Action::Run:
      break;
  }
  return Run(line.options);
}
