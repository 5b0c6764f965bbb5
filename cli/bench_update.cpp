#include "cli/bench_update.h"

#include <algorithm>
#include <map>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "base/paths.h"
#include "cli/bench_prompt.h"
#include "cli/bench_ui.h"
#include "cli/failure_reason.h"
#include "cli/identity_capture.h"
#include "cli/multi_progress.h"
#include "cli/port_log_name.h"
#include "cli/port_problem.h"
#include "cli/sent_window.h"
#include "cli/words.h"
#include "resources/catalogue.h"
#include "update/control_settings.h"
#include "trace/recording_device.h"
#include "trace/trace_writer.h"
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
  std::string logPath;
  UsbPortDetails where;
  std::unique_ptr<PortAccess> access;
  IdentityCapture identity;
  std::unique_ptr<TraceWriter> trace;
  std::unique_ptr<RecordingPortAccess> traceRecording;
  std::unique_ptr<RecordingPortAccess> recording;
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
        prompt_(display_, streams, options.assumeYes, &watch),
        awake_(options.awake, [this](const std::string& whyNot) {
          display_.Message(streams_.err, Say(Word::AwakeFailedAll, {whyNot}));
        }) {}

  int Run();

 private:
  void StartGroup(const std::vector<int>& portNumbers);
  void RunWorker(Worker& worker);
  void WaitForChange();
  void Reap();
  void TakeInterrupts();
  void LookForNewLoggers();
  // Explains each refused port once; under --watch remembers the busy ones.
  void TellRefusedPorts(const LoggerPortScan& scan);
  void NoteDevices(const LoggerPortScan& scan);
  std::string DeviceIdOf(int port) const;
  int Finish();

  const BenchOptions& options_;
  BenchPorts& ports_;
  TerminalStreams streams_;
  InterruptWatch& watch_;
  MultiProgress display_;
  BenchPrompt prompt_;
  SharedAwake awake_;
  ControlSettings settings_;
  std::shared_ptr<const PreparedFirmware> firmware_;
  std::optional<std::uint32_t> firmwareCrc_;

  std::mutex mutex_;
  std::condition_variable changed_;
  int endedCount_ = 0;  // under mutex_
  int reapedCount_ = 0;

  std::vector<std::unique_ptr<Worker>> workers_;
  std::set<int> running_;
  // Where each marked port's device is, as of the last look.
  std::map<int, UsbPortDetails> devices_;
  // --watch: ports updated in this run, with the USB device that was there,
  // left alone until it is unplugged or another device takes its place.
  std::map<int, std::string> updated_;
  // --watch: ports found busy (another program, another watch), with their
  // device: once the other lets go, that logger is still not ours to update.
  std::map<int, std::string> heldElsewhere_;
  // Updates started on each port in this run: each gets a log of its own.
  std::map<int, int> updatesOnPort_;
  // Refused ports already explained, until they open or go.
  std::set<int> refusalsTold_;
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
  if (firmware_->failureText == 0) firmwareCrc_ = SentWindowFigures(*firmware_->image).crc32;

  // While watching, Ctrl-C ends the watch with a summary rather than the program.
  if (options_.watch) watch_.Arm();
  const LoggerPortScan scan = ports_.Scan({});
  NoteDevices(scan);
  if (options_.watch) {
    display_.Message(streams_.out, Say(Word::UpdatingEvery));
  } else if (scan.free.empty()) {
    display_.Message(streams_.err, LoadText(msg::kNotConnected));
  }
  TellRefusedPorts(scan);
  if (!options_.watch && scan.free.empty()) return kBenchFailed;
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
    const auto where = devices_.find(port);
    const std::string location =
        where == devices_.end() ? std::string() : where->second.location;
    names += (names.empty() ? "" : ", ") +
             (location.empty() ? Say(Word::LoggerOnPort, {PortLabel(port), ports_.DevicePath(port)})
                               : Say(Word::LoggerOnPortAt,
                                     {PortLabel(port), ports_.DevicePath(port), location}));
  }
  display_.Message(streams_.out, Say(Word::UpdatingPorts, {names}));

  const auto eraseQuestion =
      std::make_shared<EraseQuestion>(prompt_, static_cast<int>(portNumbers.size()));
  for (const int port : portNumbers) {
    auto worker = std::make_unique<Worker>();
    worker->portNumber = port;
    // The shared firmware takes the place of the update's own image.
    worker->state.firmwareImage.reset();
    worker->state.preparedFirmware = firmware_;
    worker->settings = settings_;
    worker->settings.logFileName =
        PortLogFileName(settings_.logFileName, port, ++updatesOnPort_[port]);
    worker->logPath = worker->settings.logFileName.empty()
                          ? std::string()
                          : JoinPath(options_.programDir, worker->settings.logFileName);
    if (const auto where = devices_.find(port); where != devices_.end()) worker->where = where->second;
    worker->row =
        display_.AddRow(port, ports_.DevicePath(port), worker->where.location, worker->logPath);

    Clock& clock = ports_.ClockOf(port);
    worker->ui = std::make_unique<BenchUi>(display_, worker->row, port, prompt_, eraseQuestion,
                                           worker->state, clock, streams_.err, awake_);
    LinkServices services;
    services.clock = &clock;
    services.dispatchPendingEvents = [ui = worker->ui.get()] { ui->DispatchPendingEvents(); };
    worker->access = ports_.Access(port, services);
    const DeviceNamer deviceName = [this](int number) { return ports_.DevicePath(number); };
    PortAccess* line = worker->access.get();
    if (!options_.traceDir.empty()) {
      const std::string path = JoinPath(
          options_.traceDir, PortLogFileName("trace.jsonl", port, updatesOnPort_[port]));
      std::string error;
      worker->trace = TraceWriter::Create(path, clock, "qmd318 update",
                                          error, {settings_.firmwareFileName, firmwareCrc_},
                                          PackageFilesInUse(options_.programDir, settings_));
      if (worker->trace) {
        worker->traceRecording =
            std::make_unique<RecordingPortAccess>(*line, *worker->trace, deviceName);
        line = worker->traceRecording.get();
      } else {
        // A trace must never stop an update.
        display_.Message(streams_.err, Say(Word::PortNotRecorded, {PortLabel(port), error}));
      }
    }
    worker->recording = std::make_unique<RecordingPortAccess>(*line, worker->identity, deviceName);
    worker->stoppable = std::make_unique<StoppablePortAccess>(
        *worker->recording, [this] { return watch_.StopRequested(); }, std::function<void()>());

    running_.insert(port);
    Worker& started = *worker;
    workers_.push_back(std::move(worker));
    started.thread = std::thread([this, &started] { RunWorker(started); });
  }
}

void Bench::RunWorker(Worker& worker) {
  Clock& clock = ports_.ClockOf(worker.portNumber);
  const std::uint64_t startMs = clock.NowMs();
  const WallTime start = std::chrono::system_clock::now();
  UpdateSession session{*worker.ui,
                        worker.state,
                        worker.settings,
                        options_.programDir,
                        worker.updateInProgress,
                        *worker.stoppable,
                        [this] { return watch_.StopRequested(); }};
  const UpdateOutcome outcome = UpdateOnPort(session, worker.portNumber);
  const int logResult = outcome.logResult;
  worker.ui->UpdateEnded();

  if (options_.report != nullptr) {
    ReportRecord record = RecordOfUpdate(outcome, worker.state, worker.settings, worker.logPath);
    record.device = ports_.DevicePath(worker.portNumber);
    record.location = worker.where.location;
    record.serial = worker.where.serial;
    record.start = start;
    record.end = std::chrono::system_clock::now();
    record.crc32 = firmwareCrc_;
    record.identity = worker.identity.DataBytes();
    if (!options_.report->Append(record)) {
      display_.Message(streams_.err, Say(Word::ReportIncomplete));
    }
  }
  LoggerPhase result = LoggerPhase::Failed;
  if (outcome.result == UpdateResult::Completed) {
    result = LoggerPhase::Completed;
  } else if (outcome.result == UpdateResult::Stopped) {
    result = LoggerPhase::Stopped;
  }
  display_.Finish(worker.row, result, worker.state.blocksDone, clock.NowMs() - startMs, logResult,
                  FailureReason(outcome, ports_.DevicePath(worker.portNumber)));
  if (worker.trace && !worker.trace->ok()) {
    display_.Message(streams_.err, Say(Word::TraceOfPortIncomplete, {PortLabel(worker.portNumber)}));
  }
  if (logResult == kLogWriteError) {
    display_.Message(streams_.err,
                     Say(Word::LogFileIncomplete,
                         {JoinPath(options_.programDir, worker.settings.logFileName)}));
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
    if (options_.watch) updated_[worker->portNumber] = worker->where.deviceId;
  }
}

void Bench::TakeInterrupts() {
  if (watch_.TakeWarning() && !running_.empty()) {
    display_.Message(streams_.err, FirstLine(LoadText(msg::kConfirmQuit)));
    display_.Message(streams_.err, Say(Word::UpdatesGoOn));
    if (options_.watch) display_.Message(streams_.err, Say(Word::NoNewLogger));
  }
  if (watch_.StopRequested() && !stopAnnounced_ && !running_.empty()) {
    stopAnnounced_ = true;
    display_.Message(streams_.err, Say(Word::StoppingUpdates));
  }
}

void Bench::LookForNewLoggers() {
  // Ports in use are left alone, and so are those already updated: a trial
  // open of a logger that is done would only disturb it again and again.
  std::set<int> skip = running_;
  for (const auto& [port, device] : updated_) skip.insert(port);
  for (const auto& [port, device] : heldElsewhere_) skip.insert(port);
  const LoggerPortScan scan = ports_.Scan(skip);
  NoteDevices(scan);
  // Gone, or another device in its place (plugged in again): a new logger at the next look.
  const auto replaced = [this, &scan](const auto& entry) {
    const auto& [port, device] = entry;
    if (std::find(scan.marked.begin(), scan.marked.end(), port) == scan.marked.end()) return true;
    const std::string now = DeviceIdOf(port);
    return !device.empty() && !now.empty() && now != device;
  };
  std::erase_if(updated_, replaced);
  std::erase_if(heldElsewhere_, replaced);
  TellRefusedPorts(scan);
  StartGroup(scan.free);
}

void Bench::NoteDevices(const LoggerPortScan& scan) {
  devices_.clear();
  for (const UsbPortDetails& device : scan.details) devices_[device.portNumber] = device;
}

std::string Bench::DeviceIdOf(int port) const {
  const auto found = devices_.find(port);
  return found == devices_.end() ? std::string() : found->second.deviceId;
}

void Bench::TellRefusedPorts(const LoggerPortScan& scan) {
  std::set<int> refused;
  for (const PortProbe& probe : scan.probes) {
    if (probe.result != kCommAccessDenied) continue;
    refused.insert(probe.portNumber);
    if (refusalsTold_.contains(probe.portNumber)) continue;
    std::string hint = PortProblemHint(probe.portNumber, ports_.DevicePath(probe.portNumber),
                                       probe.refusal);
    if (hint.empty()) continue;
    if (options_.watch && probe.refusal == AccessRefusal::Busy && !DeviceIdOf(probe.portNumber).empty()) {
      hint += Say(Word::WatchLeavesLogger);
    }
    hint.pop_back();
    display_.Message(streams_.err, hint);
  }
  refusalsTold_ = std::move(refused);
  if (!options_.watch) return;
  for (const PortProbe& probe : scan.probes) {
    const std::string device = DeviceIdOf(probe.portNumber);
    if (probe.result == kCommAccessDenied && probe.refusal == AccessRefusal::Busy && !device.empty()) {
      heldElsewhere_[probe.portNumber] = device;
    }
  }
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
  // A watch that updated nothing has not done its job.
  if (allCompleted && !rows.empty()) return kBenchCompleted;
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
