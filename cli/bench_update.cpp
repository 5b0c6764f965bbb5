#include "cli/bench_update.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "cli/bench_prompt.h"
#include "cli/bench_ui.h"
#include "cli/multi_progress.h"
#include "cli/port_log_name.h"
#include "cli/update_result.h"
#include "resources/catalogue.h"
#include "update/control_settings.h"
#include "update/stoppable_port.h"

namespace qmd::cli {
namespace {

std::string_view FirstLine(std::string_view text) { return text.substr(0, text.find('\n')); }

// One logger's update and everything it owns; the thread touches nothing else
// but the shared firmware, the display and the prompt.
struct Worker {
  int portNumber = 0;
  int row = 0;
  UpdaterState state;
  ControlSettings settings;
  std::int32_t updateInProgress = 0;
  std::unique_ptr<BenchUi> ui;
  std::unique_ptr<PortAccess> access;
  std::unique_ptr<StoppablePortAccess> stoppable;
  std::thread thread;
  bool ended = false;  // under Bench::mutex_
};

class Bench {
 public:
  Bench(const BenchOptions& options, BenchPorts& ports, TerminalStreams streams,
        InterruptWatch& watch)
      : options_(options),
        ports_(ports),
        streams_(streams),
        watch_(watch),
        display_(streams, ChooseProgressStyle(streams.outIsTerminal, options.quiet)),
        prompt_(display_, streams, options.assumeYes, &watch) {}

  int Run();

 private:
  void StartGroup(const std::vector<int>& portNumbers);
  void RunWorker(Worker& worker);
  void WaitForChange();
  void Reap();
  void TakeInterrupts();
  void LookForNewLoggers();
  int Finish();

  const BenchOptions& options_;
  BenchPorts& ports_;
  TerminalStreams streams_;
  InterruptWatch& watch_;
  MultiProgress display_;
  BenchPrompt prompt_;
  ControlSettings settings_;
  std::shared_ptr<const PreparedFirmware> firmware_;

  std::mutex mutex_;
  std::condition_variable changed_;
  int endedCount_ = 0;  // under mutex_
  int reapedCount_ = 0;

  std::vector<std::unique_ptr<Worker>> workers_;
  std::set<int> running_;
  // --watch: ports updated in this run, remembered until they are unplugged.
  std::set<int> updated_;
  bool stopAnnounced_ = false;
};

int Bench::Run() {
  if (ReadControlFile(JoinPath(options_.programDir, kControlFileName), settings_) < 0) {
    display_.Message(streams_.err, LoadText(msg::kControlFileFaulty));
    return kBenchFailed;
  }
  // Once for all loggers; a load that fails is reported by every update as its own would be.
  firmware_ = std::make_shared<const PreparedFirmware>(
      PrepareFirmware(options_.programDir, settings_));

  // While watching, Ctrl-C ends the watch with a summary rather than the program.
  if (options_.watch) watch_.Arm();
  const LoggerPortScan scan = ports_.Scan({});
  if (options_.watch) {
    display_.Message(streams_.out, "qmd318: updating every QMD-318 plugged in; Ctrl-C ends.");
  } else if (scan.free.empty()) {
    display_.Message(streams_.err, LoadText(msg::kNotConnected));
    return kBenchFailed;
  }
  StartGroup(scan.free);

  auto lastLook = std::chrono::steady_clock::now();
  for (;;) {
    WaitForChange();
    display_.Refresh();
    Reap();
    TakeInterrupts();
    const bool ending = !options_.watch || watch_.Interrupts() > 0 || watch_.StopRequested();
    if (ending) {
      if (running_.empty()) break;
      continue;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now - lastLook >= std::chrono::milliseconds(options_.pollMs)) {
      lastLook = now;
      LookForNewLoggers();
    }
  }
  return Finish();
}

void Bench::StartGroup(const std::vector<int>& portNumbers) {
  if (portNumbers.empty()) return;
  watch_.Arm();
  std::string names;
  for (const int port : portNumbers) {
    names += (names.empty() ? "" : ", ") + PortLabel(port) + " (" + ports_.DevicePath(port) + ")";
  }
  display_.Message(streams_.out, "qmd318: updating " + names);

  const auto eraseQuestion =
      std::make_shared<EraseQuestion>(prompt_, static_cast<int>(portNumbers.size()));
  for (const int port : portNumbers) {
    auto worker = std::make_unique<Worker>();
    worker->portNumber = port;
    // The shared firmware takes the place of the update's own image.
    worker->state.firmwareImage.reset();
    worker->state.preparedFirmware = firmware_;
    worker->settings = settings_;
    worker->settings.logFileName = PortLogFileName(settings_.logFileName, port);
    const std::string logPath = worker->settings.logFileName.empty()
                                    ? std::string()
                                    : JoinPath(options_.programDir, worker->settings.logFileName);
    worker->row = display_.AddRow(port, ports_.DevicePath(port), logPath);

    Clock& clock = ports_.ClockOf(port);
    worker->ui = std::make_unique<BenchUi>(display_, worker->row, port, prompt_, eraseQuestion,
                                           worker->state, clock, streams_.err);
    LinkServices services;
    services.clock = &clock;
    services.dispatchPendingEvents = [ui = worker->ui.get()] { ui->DispatchPendingEvents(); };
    worker->access = ports_.Access(port, services);
    worker->stoppable = std::make_unique<StoppablePortAccess>(
        *worker->access, [this] { return watch_.StopRequested(); }, std::function<void()>());

    running_.insert(port);
    Worker& started = *worker;
    workers_.push_back(std::move(worker));
    started.thread = std::thread([this, &started] { RunWorker(started); });
  }
}

void Bench::RunWorker(Worker& worker) {
  Clock& clock = ports_.ClockOf(worker.portNumber);
  const std::uint64_t startMs = clock.NowMs();
  UpdateSession session{*worker.ui,
                        worker.state,
                        worker.settings,
                        options_.programDir,
                        worker.updateInProgress,
                        *worker.stoppable,
                        [this] { return watch_.StopRequested(); }};
  const int logResult = UpdateOnPort(session, worker.portNumber);
  worker.ui->UpdateEnded();

  LoggerPhase result = LoggerPhase::Failed;
  if (UpdateCompleted(worker.state.updateLog)) {
    result = LoggerPhase::Completed;
  } else if (watch_.StopRequested()) {
    result = LoggerPhase::Stopped;
  }
  display_.Finish(worker.row, result, worker.state.blocksDone, clock.NowMs() - startMs, logResult);
  if (logResult == kLogWriteError) {
    display_.Message(streams_.err, "qmd318: the log file " +
                                       JoinPath(options_.programDir, worker.settings.logFileName) +
                                       " could not be written completely");
  }
  {
    const std::lock_guard lock(mutex_);
    worker.ended = true;
    ++endedCount_;
  }
  changed_.notify_all();
}

void Bench::WaitForChange() {
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, std::chrono::milliseconds(options_.refreshMs),
                    [this] { return endedCount_ != reapedCount_; });
}

void Bench::Reap() {
  const std::lock_guard lock(mutex_);
  for (const auto& worker : workers_) {
    if (!worker->ended || !worker->thread.joinable()) continue;
    worker->thread.join();
    ++reapedCount_;
    running_.erase(worker->portNumber);
    if (options_.watch) updated_.insert(worker->portNumber);
  }
}

void Bench::TakeInterrupts() {
  if (watch_.TakeWarning() && !running_.empty()) {
    display_.Message(streams_.err, FirstLine(LoadText(msg::kConfirmQuit)));
    display_.Message(streams_.err,
                     "qmd318: the updates go on; stopping now would leave the loggers unusable. "
                     "Press Ctrl-C again to stop them all.");
    if (options_.watch) {
      display_.Message(streams_.err, "qmd318: no new logger is taken on; the watch ends when these are done.");
    }
  }
  if (watch_.StopRequested() && !stopAnnounced_ && !running_.empty()) {
    stopAnnounced_ = true;
    display_.Message(streams_.err, "qmd318: stopping every update at its next step.");
  }
}

void Bench::LookForNewLoggers() {
  // Ports in use are left alone, and so are those already updated: a trial
  // open of a logger that is done would only disturb it again and again.
  std::set<int> skip = running_;
  skip.insert(updated_.begin(), updated_.end());
  const LoggerPortScan scan = ports_.Scan(skip);
  std::erase_if(updated_, [&scan](int port) {
    return std::find(scan.marked.begin(), scan.marked.end(), port) == scan.marked.end();
  });
  StartGroup(scan.free);
}

int Bench::Finish() {
  display_.Close();
  std::string table = display_.SummaryTable();
  table.pop_back();  // Message ends the line
  display_.Message(streams_.out, "\n" + table);
  const std::vector<LoggerRow> rows = display_.Rows();
  const bool allCompleted = std::all_of(rows.begin(), rows.end(), [](const LoggerRow& row) {
    return row.phase == LoggerPhase::Completed;
  });
  if (allCompleted) return kBenchCompleted;
  if (watch_.StopRequested() || prompt_.InterruptedAtQuestion()) {
    display_.Message(streams_.err, LoadText(msg::kUpdateAgain));
    return kBenchStopped;
  }
  return kBenchFailed;
}

}  // namespace

LoggerPortScan DiscoveredBenchPorts::Scan(const std::set<int>& skip) {
  return ScanLoggerPorts(LinkServices{}, skip);
}

std::unique_ptr<PortAccess> DiscoveredBenchPorts::Access(int, const LinkServices& services) {
  return MakeDiscoveredPortAccess(services);
}

std::string DiscoveredBenchPorts::DevicePath(int portNumber) {
  return PortDevicePath(static_cast<std::uint16_t>(portNumber));
}

int RunBench(const BenchOptions& options, BenchPorts& ports, TerminalStreams streams,
             InterruptWatch& watch) {
  Bench bench(options, ports, streams, watch);
  return bench.Run();
}

}  // namespace qmd::cli
