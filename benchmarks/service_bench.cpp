// The service bench in real time: `qmd318 update --all` against 1, 32 and 128
// qmd318-sim loggers at once, each in a socket of its own (seven-port hubs).
// Prints the wall time of each run against the one-logger run, the updater's
// CPU time (all its threads), its peak resident memory, and how many of its
// --report records are valid.

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "benchmarks/spawn_child.h"
#include "tests/support/firmware_files.h"
#include "tests/support/scratch_dir.h"

namespace {

using qmd::bench::Seconds;
using qmd::bench::Spawn;

// The figures of one run. `ok` stays false when a sim or the updater could not be run, and main
// then skips the row.
struct RunFigures {
  bool ok = false;
  double wallS = 0;
  double cpuS = 0;
  double simCpuS = 0;
  long maxRssKiB = 0;
  // 128 plus the signal number when the updater was killed.
  int exitStatus = -1;
  int completed = 0;
  int validRecords = 0;
};

// "1-3.5": port 5 of the hub on port 3 of bus 1's root hub.
std::string SocketOf(int logger) {
  // The index starts at 0, with seven loggers to a hub. Logger 9 gives 9/7 + 1 = 2 and 9%7 + 1 =
  // 3, so "1-2.3".
  return "1-" + std::to_string(logger / 7 + 1) + "." + std::to_string(logger % 7 + 1);
}

// Records that say what the logger's own log and socket say.
int ValidRecords(const std::filesystem::path& dir, int loggers) {
  // A set, so several valid records for one port count once.
  std::set<int> seen;
  // One JSON object per line.
  std::istringstream in(qmd::test::ReadFile(dir / "report.jsonl"));
  for (std::string line; std::getline(in, line);) {
    // A line that does not parse, lacks a field or has a field of the wrong type throws, and is
    // skipped uncounted.
    try {
      const nlohmann::json record = nlohmann::json::parse(line);
      // Ports start at 1, so port p belongs to logger p - 1 and to its log update-COMp.log in
      // `dir`.
      const int port = record.at("port").get<int>();
      const bool valid =
          record.at("format") == "qmd318-report" && record.at("version") == 2 && port >= 1 &&
          port <= loggers && record.at("location") == SocketOf(port - 1) &&
          record.at("result") == "completed" && record.at("blocks") == 60 &&
          record.at("crc32").is_string() && record.at("identity").is_string() &&
          record.at("log") == (dir / ("update-COM" + std::to_string(port) + ".log")).string();
      if (valid) seen.insert(port);
    } catch (const nlohmann::json::exception&) {
    }
  }
  return static_cast<int>(seen.size());
}

// Starts `loggers` emulated loggers on one tree, updates them all with one
// qmd318 run, and waits for the loggers to leave.
RunFigures RunBench(int loggers) {
  // Returned as it is, with `ok` false, on each early failure.
  RunFigures figures;
  const qmd::test::ScratchDir scratch("qmd318_bench_update");
  const std::filesystem::path dir = scratch.path();
  std::filesystem::create_directories(dir / "dev");
  qmd::test::WriteProgramDir(dir, qmd::test::FirmwareBytes());

  std::vector<pid_t> sims;
  for (int i = 0; i < loggers; ++i) {
    int ready[2];
    // The write end of the pipe is the sim's output. The parent closes its own copy, and waits up
    // to 10 s for the sim to make the read end readable before it starts the next one.
    if (pipe2(ready, O_CLOEXEC) != 0) break;
    const pid_t sim = Spawn({QMD318_SIM_BINARY, "--link",
                             (dir / "dev" / ("ttyACM" + std::to_string(i))).string(), "--sysfs",
                             (dir / "sys").string(), "--usb-location", SocketOf(i),
                             "--exit-on-close"},
                            ready[1]);
    close(ready[1]);
    pollfd announced{ready[0], POLLIN, 0};
    const bool up = sim > 0 && poll(&announced, 1, 10000) == 1;
    close(ready[0]);
    // A started sim is kept even when it did not announce itself, so the cleanup below stops it
    // too.
    if (sim > 0) sims.push_back(sim);
    if (!up) break;
  }
  // All or nothing: every sim started so far is terminated and reaped.
  if (static_cast<int>(sims.size()) != loggers) {
    std::fputs("service_bench: a qmd318-sim did not start\n", stderr);
    for (const pid_t sim : sims) kill(sim, SIGTERM);
    for (const pid_t sim : sims) waitpid(sim, nullptr, 0);
    return figures;
  }

  // Set in this process before the updater is spawned, and overwritten on each later run.
  setenv("QMD318_SYSFS", (dir / "sys").c_str(), 1);
  setenv("QMD318_DEVDIR", (dir / "dev").c_str(), 1);
  const int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
  const auto start = std::chrono::steady_clock::now();
  const pid_t updater =
      Spawn({QMD318_BINARY, "update", "--all", "--dir", dir.string(), "--yes", "--report",
             (dir / "report.jsonl").string()},
            quiet);
  int status = 0;
  rusage usage{};
  // The rusage of the reaped updater counts all of its threads.
  const bool ran = updater > 0 && wait4(updater, &status, 0, &usage) == updater;
  figures.wallS =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  close(quiet);
  // The sims were started with --exit-on-close, so they are waited for once the updater is gone.
  // They get SIGTERM first only when the updater did not run. Their CPU time is summed.
  for (const pid_t sim : sims) {
    rusage simUsage{};
    if (!ran) kill(sim, SIGTERM);
    wait4(sim, nullptr, 0, &simUsage);
    figures.simCpuS += Seconds(simUsage.ru_utime) + Seconds(simUsage.ru_stime);
  }
  if (!ran) {
    std::fputs("service_bench: qmd318 did not run\n", stderr);
    return figures;
  }
  figures.ok = true;
  figures.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  figures.cpuS = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
  figures.maxRssKiB = usage.ru_maxrss;
  // A logger counts as completed only when its log ends with the completion line.
  for (int i = 1; i <= loggers; ++i) {
    const std::string log =
        qmd::test::ReadFile(dir / ("update-COM" + std::to_string(i) + ".log"));
    if (log.ends_with("Update completed.\r\n")) ++figures.completed;
  }
  figures.validRecords = ValidRecords(dir, loggers);
  return figures;
}

}  // namespace

int main(int argc, char** argv) {
  // Any arguments replace the default counts.
  std::vector<int> counts = {1, 32, 128};
  if (argc > 1) {
    counts.clear();
    for (int i = 1; i < argc; ++i) counts.push_back(std::atoi(argv[i]));
  }
  std::printf("qmd318 update --all against N qmd318-sim loggers at once (real clock)\n");
  std::printf("%6s %10s %8s %9s %12s %10s %12s %10s %10s\n", "N", "completed", "wall s", "vs one",
              "CPU s", "CPU/logger", "sims' CPU s", "max RSS", "records");
  // The first successful run sets the base of "vs one". That run is the one-logger run only when 1
  // comes first, as it does by default.
  double oneWall = 0;
  bool allOk = true;
  for (const int n : counts) {
    RunFigures figures;
    // Errors such as std::filesystem failures leave `figures` at its defaults, so the run counts
    // as failed.
    try {
      figures = RunBench(n);
    } catch (const std::system_error& error) {
      std::fprintf(stderr, "service_bench: %s\n", error.what());
    }
    if (!figures.ok) {
      allOk = false;
      continue;
    }
    if (oneWall == 0) oneWall = figures.wallS;
    std::printf("%6d %6d/%-3d %8.3f %9.4f %12.3f %10.4f %12.3f %7ld KiB %6d/%-3d%s\n", n,
                figures.completed, n, figures.wallS, figures.wallS / oneWall, figures.cpuS,
                figures.cpuS / n, figures.simCpuS, figures.maxRssKiB, figures.validRecords, n,
                figures.exitStatus == 0 ? "" : "  (exit status not 0)");
    std::fflush(stdout);
    // The exit code checks only the exit status, the completed loggers and the valid records. The
    // goals printed below are not checked.
    allOk &= figures.exitStatus == 0 && figures.completed == n && figures.validRecords == n;
  }
  std::printf("goals: 128 at once within 1.05 of one, under 1 s of CPU per logger, every record valid\n");
  return allOk ? 0 : 1;
}
