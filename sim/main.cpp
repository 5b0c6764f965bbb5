// qmd318-sim: an emulated QMD-318 logger on a pseudo-terminal.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "sim/device_link.h"
#include "sim/logger_model.h"
#include "sim/pseudo_terminal.h"
#include "sim/replay_responder.h"
#include "sim/sim_loop.h"
#include "sim/sim_options.h"
#include "sim/stop_signals.h"
#include "sim/summary.h"
#include "trace/replay_script.h"
#include "trace/trace_reader.h"

namespace {

constexpr int kExitDone = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

void Complain(const std::string& text) { std::cerr << "qmd318-sim: " << text << '\n'; }

bool WriteFile(const std::string& path, const char* data, std::size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(data, static_cast<std::streamsize>(size));
  if (out.flush()) return true;
  Complain("cannot write " + path);
  return false;
}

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

// The replay's verdict once the loop has ended.
int ReplayResult(qmd::SimEnd end, const qmd::ReplayResponder& replay) {
  if (end == qmd::SimEnd::GaveUp) {
    Complain("replay: " + replay.Failure());
    return kExitFailed;
  }
  if (end == qmd::SimEnd::Failed) {
    Complain("the pseudo-terminal failed");
    return kExitFailed;
  }
  if (!replay.Complete()) {
    Complain("replay: the host stopped after " + replay.Progress());
    return kExitFailed;
  }
  return kExitDone;
}

int Run(const qmd::SimOptions& options) {
  const qmd::StopSignals stop;
  std::string error;
  std::optional<qmd::ReplayResponder> replay;
  if (!options.replayPath.empty()) {
    qmd::Trace trace;
    if (!qmd::ReadTraceFile(options.replayPath, trace, error)) {
      Complain(error);
      return kExitFailed;
    }
    replay.emplace(qmd::BuildReplayScript(trace), options.fast);
  }
  std::optional<qmd::PseudoTerminal> terminal = qmd::PseudoTerminal::Open(error);
  if (!terminal) {
    Complain(error);
    return kExitFailed;
  }
  // The tree first: once the link is there, a host may look for the port.
  const std::string ttyName = std::filesystem::path(options.linkPath).filename().string();
  const std::optional<qmd::SysfsTree> tree =
      options.sysfsDir.empty() ? std::nullopt
                               : qmd::SysfsTree::Create(options.sysfsDir, ttyName,
                                                        {options.usbLocation, options.usbSerial}, error);
  if (!options.sysfsDir.empty() && !tree) {
    Complain(error);
    return kExitFailed;
  }
  std::optional<qmd::DeviceLink> link =
      qmd::DeviceLink::Create(options.linkPath, terminal->slavePath(), error);
  if (!link) {
    Complain(error);
    return kExitFailed;
  }
  std::cout << terminal->slavePath() << std::endl;

  if (replay) {
    const qmd::SimEnd end = qmd::RunSimLoop(*terminal, *replay, true, stop);
    terminal.reset();
    return ReplayResult(end, *replay);
  }
  qmd::LoggerModel model(options.logger);
  qmd::ModelResponder responder(model, options.pace);
  const qmd::SimEnd end = qmd::RunSimLoop(*terminal, responder, options.exitOnClose, stop);
  terminal.reset();
  const bool written = WriteResults(options, model);
  if (end == qmd::SimEnd::Failed) {
    Complain("the pseudo-terminal failed");
    return kExitFailed;
  }
  return written ? kExitDone : kExitFailed;
}

}  // namespace

int main(int argc, char** argv) {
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
