// Converts a generated ~94 MB S-record file of 2 million 16-byte S3 records.
// In process: time, throughput and peak memory of Sb_Convert_File beside a
// plain read(). As whole processes, run side by side in paired rounds:
// `qmd318 convert`, a program that only read()s the file, and srec_cat when
// installed; medians of wall and CPU time, and their ratios.
//
// usage: convert_bench [--runs N] [--keep] [DIR]   (7 rounds; the file is
// removed at the end unless --keep)
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "benchmarks/spawn_child.h"
#include "benchmarks/stress_firmware.h"
#include "image/firmware_image.h"

namespace {

// The floor: every byte of the file read once, nothing done with it.
int ReadOnly(const char* path) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 1;
  std::vector<char> buffer(256 * 1024);
  ssize_t got = 0;
  while ((got = ::read(fd, buffer.data(), buffer.size())) > 0) {
  }
  ::close(fd);
  return got == 0 ? 0 : 1;
}

double Seconds(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double CpuSeconds() {
  timespec now{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

struct Best {
  double wall = 1e9;
  double cpu = 1e9;
};

// Wall and CPU time, each the least of three runs.
Best BestOf3(const std::function<void()>& work) {
  Best best;
  for (int i = 0; i < 3; ++i) {
    const double cpuStart = CpuSeconds();
    best.wall = std::min(best.wall, Seconds(work));
    best.cpu = std::min(best.cpu, CpuSeconds() - cpuStart);
  }
  return best;
}

// The converter alone in a fresh child, so its peak memory is its own.
long ConverterPeakKiB(const std::string& path) {
  const pid_t child = ::fork();
  if (child == 0) {
    auto image = std::make_unique<qmd::FirmwareImage>();
    qmd::UpdateLog log;
    ::_exit(qmd::Sb_Convert_File(path, *image, log, {}) == 0 ? 0 : 1);
  }
  int status = 0;
  rusage usage{};
  if (child < 0 || ::wait4(child, &status, 0, &usage) != child || status != 0) return -1;
  return usage.ru_maxrss;
}

std::string FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  for (std::size_t at = 0; at <= dirs.size();) {
    const std::size_t end = std::min(dirs.find(':', at), dirs.size());
    const std::string candidate = dirs.substr(at, end - at) + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    at = end + 1;
  }
  return {};
}

struct ProcessTimes {
  std::vector<double> wall;
  std::vector<double> cpu;
};

// False when the program could not be started or did not exit 0.
bool TimeProcess(const std::vector<std::string>& args, ProcessTimes& times) {
  const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = qmd::bench::Spawn(args, devNull);
  int status = 0;
  rusage usage{};
  const bool ran = pid > 0 && ::wait4(pid, &status, 0, &usage) == pid;
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ::close(devNull);
  if (!ran || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
  times.wall.push_back(wall);
  times.cpu.push_back(qmd::bench::Seconds(usage.ru_utime) + qmd::bench::Seconds(usage.ru_stime));
  return true;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--read") == 0) return ReadOnly(argv[2]);
  int runs = 7;
  bool keep = false;
  std::filesystem::path dir = std::filesystem::temp_directory_path();
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--runs" && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--keep") {
      keep = true;
    } else if (!arg.empty() && arg[0] != '-') {
      dir = arg;
    } else {
      std::fprintf(stderr, "usage: convert_bench [--runs N] [--keep] [DIR]\n");
      return 2;
    }
  }
  const std::string path = (dir / "qmd318-convert-bench.mot").string();
  const std::string image = (dir / "qmd318-convert-bench.img").string();
  const std::string theirs = (dir / "qmd318-convert-bench-srec_cat.bin").string();
  std::printf("generating %d S3 records of %d bytes in %s ...\n", kRecords, kDataBytes, path.c_str());
  if (!GenerateStressFirmware(path)) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return 1;
  }
  const double megabytes = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
  std::printf("file: %.1f MB\n\n", megabytes);

  const Best read = BestOf3([&] { ReadOnly(path.c_str()); });
  auto converted = std::make_unique<qmd::FirmwareImage>();
  qmd::UpdateLog log;
  int result = 0;
  const Best convert = BestOf3([&] { result = qmd::Sb_Convert_File(path, *converted, log, {}); });
  if (result != 0) {
    std::fprintf(stderr, "conversion failed: %d\n", result);
    return 1;
  }
  std::printf("in process, best of 3       %8s %8s %10s %14s %12s\n", "wall s", "CPU s", "MB/s", "records/s",
              "peak RSS");
  std::printf("  read() only               %8.3f %8.3f %10.0f\n", read.wall, read.cpu, megabytes / read.wall);
  std::printf("  Sb_Convert_File           %8.3f %8.3f %10.0f %14.0f %8ld KiB\n", convert.wall, convert.cpu,
              megabytes / convert.wall, kRecords / convert.wall, ConverterPeakKiB(path));

  const std::string srecCat = FindProgram("srec_cat");
  const std::vector<std::pair<const char*, std::vector<std::string>>> programs = {
      {"read() only", {"/proc/self/exe", "--read", path}},
      {"qmd318 convert", {QMD318_BINARY, "convert", path, image}},
      {"srec_cat", {srecCat, path, "-disable-sequence-warnings", "-redundant-bytes=ignore",
                    "-contradictory-bytes=ignore", "-o", theirs, "-binary"}},
  };
  std::vector<ProcessTimes> times(programs.size());
  const std::size_t measured = srecCat.empty() ? 2 : 3;
  // Paired rounds: each program once per round, so a busy moment of the
  // machine weighs on all of them alike.
  for (int round = 0; round < runs; ++round) {
    for (std::size_t p = 0; p < measured; ++p) {
      if (!TimeProcess(programs[p].second, times[p])) {
        std::fprintf(stderr, "%s failed\n", programs[p].first);
        return 1;
      }
    }
  }
  std::printf("\nwhole processes, median of %d paired rounds (wall, CPU):\n", runs);
  for (std::size_t p = 0; p < measured; ++p) {
    std::printf("  %-24s %8.3f s %8.3f s\n", programs[p].first, Median(times[p].wall), Median(times[p].cpu));
  }
  const double convertWall = Median(times[1].wall);
  const double convertCpu = Median(times[1].cpu);
  std::printf("\nqmd318 convert against read(): %.1f times the wall time, %.1f times the CPU time (goal: at most 10)\n",
              convertWall / Median(times[0].wall), convertCpu / Median(times[0].cpu));
  if (measured == 3) {
    std::printf("qmd318 convert against srec_cat: %.1f times faster in wall time, %.1f in CPU time (goal: at least 20)\n",
                Median(times[2].wall) / convertWall, Median(times[2].cpu) / convertCpu);
  } else {
    std::printf("srec_cat not installed: no comparison\n");
  }
  if (!keep) std::filesystem::remove(path);
  std::filesystem::remove(image);
  std::filesystem::remove(theirs);
  return 0;
}
