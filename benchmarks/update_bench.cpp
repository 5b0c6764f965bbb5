// Whole updates in real time: qmd318 against qmd318-sim on a pseudo-terminal.
// Prints the wall time next to the floor that the logger's fixed pauses set,
// and the CPU time the updater used; then the same update again recorded with
// --trace, and the difference the recording makes; then once more with a
// system journal to send the update's end to (a journald of its own in a
// private /run: root only), and the difference that makes.

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "base/system_journal.h"
#include "benchmarks/spawn_child.h"
#include "update/update_journal.h"
#include "tests/support/firmware_files.h"
#include "tests/support/scratch_dir.h"

namespace {

// 200 identification + 200 check mode + 100 erase + 1000 before the blocks
// + 60 x (1 before the block + 100 after the break + 1000 after the frame
// + 100 first poll of the echo).
constexpr double kFloorMs = 200 + 200 + 100 + 1000 + 60 * (1 + 100 + 1000 + 100);

using qmd::bench::Seconds;
using qmd::bench::Spawn;

struct Figures {
  double wallMs = 0;
  double cpuS = 0;
};

// One update; with a trace file when `trace` is not empty.
int Run(const std::filesystem::path& dir, const std::string& trace, Figures& figures,
        bool journal = false) {
  std::filesystem::create_directories(dir / "dev");
  qmd::test::WriteProgramDir(dir, qmd::test::FirmwareBytes());

  int ready[2];
  if (pipe2(ready, O_CLOEXEC) != 0) return 1;
  const pid_t sim = Spawn({QMD318_SIM_BINARY, "--link", (dir / "dev/ttyACM0").string(), "--sysfs",
                           (dir / "sys").string(), "--exit-on-close"},
                          ready[1]);
  close(ready[1]);
  pollfd announced{ready[0], POLLIN, 0};
  if (sim <= 0 || poll(&announced, 1, 10000) != 1) {
    std::fputs("update_bench: qmd318-sim did not start\n", stderr);
    if (sim > 0) kill(sim, SIGTERM);
    return 1;
  }

  setenv("QMD318_SYSFS", (dir / "sys").c_str(), 1);
  setenv("QMD318_DEVDIR", (dir / "dev").c_str(), 1);
  const int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::string> args = {QMD318_BINARY, "update", "--dir", dir.string(), "--yes"};
  if (!trace.empty()) args.insert(args.end(), {"--trace", trace});
  const pid_t updater = Spawn(args, quiet);
  int status = 0;
  rusage usage{};
  if (updater <= 0 || wait4(updater, &status, 0, &usage) != updater) {
    std::fputs("update_bench: qmd318 did not run\n", stderr);
    kill(sim, SIGTERM);
    return 1;
  }
  const double wallMs =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  close(quiet);
  waitpid(sim, nullptr, 0);
  close(ready[0]);
  const std::string log = qmd::test::ReadFile(dir / "update.log");

  const double user = Seconds(usage.ru_utime);
  const double system = Seconds(usage.ru_stime);
  const int exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  figures = {wallMs, user + system};
  std::printf("whole update%s, qmd318 against qmd318-sim on a pseudo-terminal (real clock)\n",
              !trace.empty() ? " with --trace" : journal ? " with the system journal" : "");
  std::printf("  result           exit %d, log ends \"%s\"\n", exitStatus,
              log.size() >= 19 && log.ends_with("Update completed.\r\n") ? "Update completed."
                                                                       : "(not completed)");
  std::printf("  wall time        %9.3f s\n", wallMs / 1000);
  std::printf("  protocol floor   %9.3f s (sum of the fixed pauses)\n", kFloorMs / 1000);
  std::printf("  ratio            %9.4f (goal: at most 1.02)\n", wallMs / kFloorMs);
  std::printf("  CPU time         %9.3f s (%.3f user + %.3f system; goal: under 1 s)\n",
              user + system, user, system);
  std::printf("  max resident     %9ld KiB\n", usage.ru_maxrss);
  return exitStatus == 0 ? 0 : 1;
}

// This process in a mount namespace of its own with a tmpfs over /run: no
// journal until StartJournald, whatever the machine runs. False (said why)
// when it cannot be.
bool EnterPrivateRun() {
  if (geteuid() != 0) {
    std::fputs("(the journal is not measured: a private /run needs root)\n", stdout);
    return false;
  }
  if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      mount("tmpfs", "/run", "tmpfs", 0, "mode=0755") != 0) {
    std::perror("update_bench: a private /run");
    return false;
  }
  struct stat info {};
  if (stat("/var/log/journal", &info) == 0) mount("tmpfs", "/var/log/journal", "tmpfs", 0, nullptr);
  return true;
}

// journald in the private /run: its pid, or 0 (said why).
pid_t StartJournald() {
  const int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
  const pid_t journald = Spawn({"/lib/systemd/systemd-journald"}, quiet);
  close(quiet);
  struct stat info {};
  for (int i = 0; i < 100 && stat("/run/systemd/journal/socket", &info) != 0; ++i) usleep(100000);
  if (journald <= 0 || stat("/run/systemd/journal/socket", &info) != 0) {
    std::fputs("update_bench: systemd-journald did not start\n", stderr);
    if (journald > 0) kill(journald, SIGTERM);
    return 0;
  }
  return journald;
}

// What one entry costs the updater: the time to make and send the entry of
// a failed update's record (every field set), median of `rounds`.
double JournalEntryMicroseconds(int rounds) {
  qmd::ReportRecord record;
  record.id = "5b0f3c1e-8a4d-4c2f-9e51-7d2a90b3c611";
  record.portNumber = 7;
  record.device = "/dev/ttyACM6";
  record.location = "1-1.3.2";
  record.serial = "QMD0042";
  record.result = qmd::UpdateResult::Failed;
  record.reason = qmd::UpdateReason::EchoDiffers;
  record.box = 1014;
  record.lastLogLine = "Sb_WriteFlash: Data Compare Error.";
  record.blocks = 30;
  record.versionLabel = "Ver 2.00";
  record.firmwareFile = "firmware.mot";
  record.crc32 = 0x84977d60;
  record.identity = {0x67, 0x04, 1, 0, 0, 0, 0, 0};
  record.logPath = "/srv/pkg/update-COM7.log";
  record.signature = "valid key=5A1D2C3B4E5F6071 sequence=12";
  const qmd::RunFacts run{"e1c2a7f0-3b59-4d1e-a0c4-6f8e2b7d9a35", "line-3", "tanaka"};
  std::vector<double> times;
  for (int i = 0; i < rounds; ++i) {
    const auto start = std::chrono::steady_clock::now();
    qmd::JournalUpdateEnded(record, run);
    times.push_back(
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace

int main() {
  try {
    const qmd::test::ScratchDir dir("qmd318_update_bench");
    const bool privateRun = EnterPrivateRun();
    Figures plain;
    Figures traced;
    const std::string trace = (dir.path() / "update.jsonl").string();
    if (Run(dir.path(), "", plain) != 0 || Run(dir.path(), trace, traced) != 0) return 1;
    const auto traceBytes = std::filesystem::file_size(trace);
    std::printf("recording with --trace (%ju bytes of trace)\n", static_cast<std::uintmax_t>(traceBytes));
    std::printf("  wall time        %9.3f s against %.3f s: %+.3f %% (goal: within 1 %%)\n",
                traced.wallMs / 1000, plain.wallMs / 1000,
                (traced.wallMs - plain.wallMs) * 100 / plain.wallMs);
    std::printf("  CPU time         %9.3f s against %.3f s\n", traced.cpuS, plain.cpuS);

    std::printf("sending the update's end to the system journal\n");
    const pid_t journald = privateRun ? StartJournald() : 0;
    if (journald == 0) return 0;
    Figures journaled;
    const int status = Run(dir.path(), "", journaled, true);
    const double entryUs = qmd::SystemJournalRuns() ? JournalEntryMicroseconds(200) : 0;
    kill(journald, SIGTERM);
    waitpid(journald, nullptr, 0);
    if (status != 0) return 1;
    std::printf("journal: wall time %9.3f s against %.3f s: %+.3f %% (goal: within 0.1 %%)\n",
                journaled.wallMs / 1000, plain.wallMs / 1000,
                (journaled.wallMs - plain.wallMs) * 100 / plain.wallMs);
    std::printf("journal: CPU time  %9.3f s against %.3f s\n", journaled.cpuS, plain.cpuS);
    std::printf("journal: one entry %9.1f us, made and sent, median of 200: %.5f %% of the update\n",
                entryUs, entryUs / 1e3 * 100 / plain.wallMs);
    return 0;
  } catch (const std::system_error& error) {
    std::fprintf(stderr, "update_bench: %s\n", error.what());
    return 1;
  }
}
