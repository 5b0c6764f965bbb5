/*
 * Runs a gang: checks or loads the firmware package once, scans the ports and starts each group of
 * free loggers as workers, one thread each, sharing the prepared firmware, the observer, the
 * questions and one EraseQuestion per group. The run's own thread then loops: it waits for an
 * ended worker or refreshMs, ticks the observer, joins ended threads, reports end requests and,
 * while watching, scans for new loggers every pollMs. Workers report their end under mutex_ and
 * notify changed_; Reap joins them and marks their port as updated in the PortWatch. The loop
 * leaves once no update runs and no more are to be taken.
 */
#include "gang/gang_run.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "base/paths.h"
#include "gang/erase_question.h"
#include "gang/logger_ui.h"
#include "gang/port_log_name.h"
#include "gang/port_watch.h"
#include "image/sent_window.h"
#include "trace/identity_capture.h"
#include "trace/recording_device.h"
#include "trace/trace_writer.h"
#include "update/control_settings.h"
#include "update/stoppable_port.h"

namespace qmd::gang {
namespace {

// One logger's update and everything it owns; the thread touches nothing else
// but the shared firmware, the observer and the questions.
struct Worker {
  StartedUpdate logger;
  UpdaterState state;
  ControlSettings settings;
  // Handed by reference to the worker's UpdateSession.
  std::int32_t updateInProgress = 0;
  std::unique_ptr<LoggerUi> ui;
  // The port layers stack from access up through traceRecording (when a trace runs), recording and
  // stoppable, each wrapping the one below by reference; declared after what they wrap, they are
  // destroyed first.
  std::unique_ptr<PortAccess> access;
  IdentityCapture identity;
  std::unique_ptr<TraceWriter> trace;
  std::string tracePath;  // empty: not recorded
  std::unique_ptr<RecordingPortAccess> traceRecording;
  std::unique_ptr<RecordingPortAccess> recording;
  std::unique_ptr<StoppablePortAccess> stoppable;
  // Joined by Reap once ended is set.
  std::thread thread;
  // Read by Result only after every thread has been joined.
  UpdateResult result = UpdateResult::NotStarted;  // once ended
  bool ended = false;  // under Gang::mutex_
};

class Gang {
 public:
  // The options, ports, observer, questions and stop policy are held by reference and must outlive
  // the run; the shared awake reports a refusal through the observer.
  Gang(const GangOptions& options, GangPorts& ports, GangObserver& observer,
       GangQuestions& questions, StopPolicy& stop)
      : options_(options),
        ports_(ports),
        observer_(observer),
        questions_(questions),
        stop_(stop),
        awake_(options.awake, [this](const std::string& whyNot) { observer_.AwakeRefused(whyNot); }),
        portWatch_(options.watch) {}

  GangResult Run();

 private:
  void StartGroup(const std::vector<int>& portNumbers);
  void RunWorker(Worker& worker);
  void WaitForChange();
  void Reap();
  void TakeEndRequests();
  void LookForNewLoggers();
  // Takes in a look at the ports and tells the refusals it found.
  void TakeLook(const LoggerPortScan& scan);
  GangResult Result() const;

  const GangOptions& options_;
  GangPorts& ports_;
  GangObserver& observer_;
  GangQuestions& questions_;
  StopPolicy& stop_;
  SharedAwake awake_;
  // Read once for the run; each worker gets a copy with its own log file name.
  ControlSettings settings_;
  // Shared read-only by every worker through its state's preparedFirmware.
  std::shared_ptr<const PreparedFirmware> firmware_;
  PackageVerdict verdict_;  // the run's package, checked once
  // Empty when the firmware did not load; passed to traces and to each ended update's record.
  std::optional<std::uint32_t> firmwareCrc_;
  // Set by any LoggerUi whose question came back empty; makes Result report Stopped.
  std::atomic<bool> stoppedAtQuestion_{false};

  std::mutex mutex_;
  std::condition_variable changed_;
  // Raised by workers as they end; while it differs from reapedCount_, WaitForChange returns at
  // once.
  int endedCount_ = 0;  // under mutex_
  int reapedCount_ = 0;

  // Never shrinks: row numbers count from its size and Result judges every worker of the run.
  std::vector<std::unique_ptr<Worker>> workers_;
  // Ports whose update has not been reaped yet; scans skip them and the loop ends only when this
  // is empty.
  std::set<int> running_;
  PortWatch portWatch_;
  // Updates started on each port in this run: each gets a log of its own.
  std::map<int, int> updatesOnPort_;
  // Makes Stopping be told once per run.
  bool stopTold_ = false;
};

GangResult Gang::Run() {
  // With no trusted keys the control file and firmware are read as they are and the verdict comes
  // from UncheckedStatus; with keys the whole package must be accepted before any port is scanned.
  if (LoadTrustedKeys(options_.trust.keyFolders).empty()) {
    if (ReadControlFile(JoinPath(options_.programDir, kControlFileName), settings_) < 0) {
      observer_.ControlFileFaulty();
      return GangResult::Failed;
    }
    verdict_ = UncheckedStatus(options_.programDir);
    observer_.PackageChecked(verdict_, {});
    // Once for all loggers; a load that fails is reported by every update as its own would be.
    firmware_ = std::make_shared<const PreparedFirmware>(
        PrepareFirmware(options_.programDir, settings_));
  } else {
    // Checked once, before any port is opened; every logger gets the checked bytes.
    const UpdatePackage package = ReadUpdatePackage(options_.programDir);
    settings_ = package.settings;
    if (!package.controlUsable) {
      observer_.ControlFileFaulty();
      return GangResult::Failed;
    }
    verdict_ = CheckUpdatePackage(package, options_.trust);
    std::uint16_t number = 0;
    observer_.PackageChecked(verdict_, verdict_.Accepted() ? std::string()
                                                           : PackageRefusalText(verdict_, number));
    // A refused package ends the run before any port is scanned or opened.
    if (!verdict_.Accepted()) return GangResult::Failed;
    firmware_ = PrepareCheckedFirmware(package);
  }
  // failureText 0 means the firmware loaded; only then is the sent window's CRC known.
  if (firmware_->failureText == 0) firmwareCrc_ = SentWindowFigures(*firmware_->image).crc32;

  // While watching, an end request ends the watch (with what it did), not the program.
  if (options_.watch) stop_.Arm();
  // An empty skip set: every port is probed at the start.
  const LoggerPortScan scan = ports_.Scan({});
  if (options_.watch) {
    observer_.WatchStarted();
  } else if (scan.free.empty()) {
    observer_.NoLoggerConnected();
  }
  TakeLook(scan);
  // Without watch, no free logger is a failure once the observer has been told; with watch the run
  // waits for loggers.
  if (!options_.watch && scan.free.empty()) return GangResult::Failed;
  StartGroup(scan.free);

  auto lastLook = std::chrono::steady_clock::now();
  for (;;) {
    WaitForChange();
    observer_.Tick();
    Reap();
    TakeEndRequests();
    // Without watch, or once an end is requested, no new logger is taken; the loop only keeps
    // reaping until the running updates have ended.
    if (!options_.watch || stop_.EndRequested()) {
      if (running_.empty()) break;
      continue;
    }
    const auto now = std::chrono::steady_clock::now();
    // Checked once per round, so looks come at round granularity: pollMs 1000 with refreshMs 200
    // gives a look about every 1000 to 1200 ms when no worker ends.
    if (now - lastLook >= std::chrono::milliseconds(options_.pollMs)) {
      lastLook = now;
      LookForNewLoggers();
    }
  }
  return Result();
}

// Leaves out loggers another run has already completed, then makes a worker for each remaining
// port and starts its thread; every worker of one call shares an EraseQuestion sized to their
// count.
void Gang::StartGroup(const std::vector<int>& found) {
  std::vector<int> portNumbers;
  for (const int port : found) {
    const UsbPortDetails where = portWatch_.Where(port);
    // Without a doneElsewhere callback every found logger is taken.
    const auto done = options_.doneElsewhere ? options_.doneElsewhere(where) : std::nullopt;
    if (!done) {
      portNumbers.push_back(port);
      continue;
    }
    // As if this run had done it: left until it is plugged in again.
    portWatch_.Updated(port, where.deviceId);
    observer_.DoneElsewhere(port, *done);
  }
  if (portNumbers.empty()) return;
  stop_.Arm();
  std::vector<std::unique_ptr<Worker>> group;
  std::vector<StartedUpdate> loggers;
  const auto eraseQuestion =
      std::make_shared<EraseQuestion>(questions_, static_cast<int>(portNumbers.size()));
  for (const int port : portNumbers) {
    auto worker = std::make_unique<Worker>();
    StartedUpdate& logger = worker->logger;
    // Rows run on across groups: three earlier workers plus one made in this call gives row 4.
    logger.row = static_cast<int>(workers_.size() + group.size());
    logger.portNumber = port;
    logger.device = ports_.DevicePath(port);
    logger.where = portWatch_.Where(port);
    // The shared firmware takes the place of the update's own image.
    worker->state.firmwareImage.reset();
    worker->state.preparedFirmware = firmware_;
    worker->state.packageVerdict = verdict_;
    worker->settings = settings_;
    // The per-port count starts at 1 and rises with each update, so a logger plugged in again on
    // the same port gets a log of its own.
    worker->settings.logFileName =
        PortLogFileName(settings_.logFileName, port, ++updatesOnPort_[port]);
    // An empty log file name leaves the logger without a log path.
    logger.logPath = worker->settings.logFileName.empty()
                         ? std::string()
                         : JoinPath(options_.programDir, worker->settings.logFileName);
    loggers.push_back(logger);
    group.push_back(std::move(worker));
  }
  // Told before any thread starts, so the observer knows every row before any call for it.
  observer_.GroupStarting(loggers);

  for (auto& worker : group) {
    const int port = worker->logger.portNumber;
    Clock& clock = ports_.ClockOf(port);
    worker->ui = std::make_unique<LoggerUi>(observer_, worker->logger.row, port, questions_,
                                            eraseQuestion, worker->state, clock, awake_,
                                            stoppedAtQuestion_);
    LinkServices services;
    services.clock = &clock;
    // The link's event pump drives the UI's DispatchPendingEvents, which reports block progress.
    services.dispatchPendingEvents = [ui = worker->ui.get()] { ui->DispatchPendingEvents(); };
    worker->access = ports_.Access(port, services);
    const DeviceNamer deviceName = [this](int number) { return ports_.DevicePath(number); };
    // Tracks the topmost layer so far: the opened port, then the trace recorder when one starts.
    PortAccess* line = worker->access.get();
    if (!options_.traceDir.empty()) {
      // The folder may hold another run's traces: each update takes a name
      // nobody has, the first free of -2, -3, ... after its own.
      const auto nameOf = [this, port](int update) {
        return JoinPath(options_.traceDir, PortLogFileName("trace.jsonl", port, update));
      };
      std::string path, error;
      // The trace may not take the name of a package file in use or of another output of the run.
      std::vector<std::string> keepOff = PackageFilesInUse(options_.programDir, settings_);
      keepOff.insert(keepOff.end(), options_.otherOutputs.begin(), options_.otherOutputs.end());
      // The numbering starts from this port's update count, already raised above.
      worker->trace = TraceWriter::CreateNew(nameOf, updatesOnPort_[port], path, clock,
                                             "qmd318 update", error,
                                             {settings_.firmwareFileName, firmwareCrc_}, keepOff);
      if (worker->trace) {
        worker->tracePath = path;
        worker->traceRecording =
            std::make_unique<RecordingPortAccess>(*line, *worker->trace, deviceName);
        line = worker->traceRecording.get();
      } else {
        // A trace must never stop an update.
        observer_.TraceNotStarted(worker->logger.row, port, error);
      }
    }
    // Records the exchange into identity, whose data bytes go into the ended update's record.
    worker->recording = std::make_unique<RecordingPortAccess>(*line, worker->identity, deviceName);
    // The update sees stop requests through this outermost layer.
    worker->stoppable = std::make_unique<StoppablePortAccess>(
        *worker->recording, [this] { return stop_.StopRequested(); }, std::function<void()>());

    // Entered before the thread starts, so the run cannot end before this update is reaped.
    running_.insert(port);
    // The worker lives on the heap, so this reference and the thread's capture stay valid after
    // the move into workers_.
    Worker& started = *worker;
    {
      const std::lock_guard lock(mutex_);
      workers_.push_back(std::move(worker));
    }
    started.thread = std::thread([this, &started] { RunWorker(started); });
  }
}

// On the worker's thread: runs the one-update path on the layered port, tells the UI and the
// observer it ended, then marks the worker ended under mutex_ and wakes the run's loop.
void Gang::RunWorker(Worker& worker) {
  const int port = worker.logger.portNumber;
  Clock& clock = ports_.ClockOf(port);
  const std::uint64_t startMs = clock.NowMs();
  const WallTime start = std::chrono::system_clock::now();
  UpdateSession session{*worker.ui,
                        worker.state,
                        worker.settings,
                        options_.programDir,
                        worker.updateInProgress,
                        *worker.stoppable,
                        [this] { return stop_.StopRequested(); },
                        options_.otherOutputs};
  // Each completed update raises the floor of the run's package.
  session.trust = options_.trust;
  const UpdateOutcome outcome = UpdateOnPort(session, port);
  // Lets the group's erase question go on without this logger if it never asked.
  worker.ui->UpdateEnded();

  // traceIncomplete is set only when a trace was started and is no longer ok.
  observer_.UpdateEnded({worker.logger, outcome, worker.state, worker.settings, start,
                         std::chrono::system_clock::now(), clock.NowMs() - startMs, firmwareCrc_,
                         worker.identity.DataBytes(), worker.trace && !worker.trace->ok(),
                         worker.tracePath});
  {
    const std::lock_guard lock(mutex_);
    worker.result = outcome.result;
    worker.ended = true;
    ++endedCount_;
  }
  // Notified after the lock is released; WaitForChange's predicate sees the raised count.
  changed_.notify_all();
}

// The predicate is checked first, so an ended worker not yet reaped returns at once; otherwise it
// waits at most refreshMs.
void Gang::WaitForChange() {
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, std::chrono::milliseconds(options_.refreshMs),
                    [this] { return endedCount_ != reapedCount_; });
}

void Gang::Reap() {
  const std::lock_guard lock(mutex_);
  for (const auto& worker : workers_) {
    // Each ended thread is joined once; joinable turns false after the join, so a later pass skips
    // it.
    if (!worker->ended || !worker->thread.joinable()) continue;
    worker->thread.join();
    ++reapedCount_;
    running_.erase(worker->logger.portNumber);
    // Marks the device on that port as done, so the watch leaves it until it is plugged in again.
    portWatch_.Updated(worker->logger.portNumber, worker->logger.where.deviceId);
  }
}

void Gang::TakeEndRequests() {
  // The warning is taken every round but told only while updates run.
  if (stop_.TakeWarning() && !running_.empty()) observer_.EndWarned(options_.watch);
  if (stop_.StopRequested() && !stopTold_ && !running_.empty()) {
    stopTold_ = true;
    observer_.Stopping();
  }
}

void Gang::LookForNewLoggers() {
  // Ports still updating, together with those PortWatch.Skip adds, are not probed.
  const LoggerPortScan scan = ports_.Scan(portWatch_.Skip(running_));
  TakeLook(scan);
  StartGroup(scan.free);
}

void Gang::TakeLook(const LoggerPortScan& scan) {
  for (const NewRefusal& refusal : portWatch_.Look(scan)) {
    const int port = refusal.probe.portNumber;
    UsbPortDetails where;
    // A refused port missing from the details keeps a default UsbPortDetails; with several matches
    // the last one wins.
    for (const UsbPortDetails& details : scan.details) {
      if (details.portNumber == port) where = details;
    }
    observer_.PortRefused(refusal.probe, ports_.DevicePath(port), where, refusal.leftAlone);
  }
}

// Completed needs at least one worker and every one completed; otherwise a stop request or an
// unanswered question gives Stopped, even when an update also failed, and anything else is Failed.
GangResult Gang::Result() const {
  const bool allCompleted = std::all_of(workers_.begin(), workers_.end(), [](const auto& worker) {
    return worker->result == UpdateResult::Completed;
  });
  // A watch that updated nothing has not done its job.
  if (allCompleted && !workers_.empty()) return GangResult::Completed;
  if (stop_.StopRequested() || stoppedAtQuestion_) return GangResult::Stopped;
  return GangResult::Failed;
}

}  // namespace

LoggerPortScan DiscoveredGangPorts::Scan(const std::set<int>& skip) {
  // Discovery runs with default link services, not a worker's clock.
  return ScanLoggerPorts(LinkServices{}, skip);
}

// The port number is not used; the services decide what is opened.
std::unique_ptr<PortAccess> DiscoveredGangPorts::Access(int, const LinkServices& services) {
  return MakeDiscoveredPortAccess(services);
}

std::string DiscoveredGangPorts::DevicePath(int portNumber) {
  return PortDevicePath(static_cast<std::uint16_t>(portNumber));
}

// Runs on the calling thread and returns only once every started update has been joined.
GangResult RunGang(const GangOptions& options, GangPorts& ports, GangObserver& observer,
                   GangQuestions& questions, StopPolicy& stop) {
  Gang gang(options, ports, observer, questions, stop);
  return gang.Run();
}

}  // namespace qmd::gang
