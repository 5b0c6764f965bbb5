// Verifies a signed package whose firmware is the ~94 MB stress file: the
// files read once, the minisign signature of the manifest checked and every
// file's SHA-256 compared, as an update does before it opens a port (goal:
// under 0.5 s). Then the conversion of the checked bytes, for comparison.
//
// usage: verify_bench [--runs N] [DIR]   (5 runs, best and median; DIR: where
// the package is made, a temporary folder by default; removed at the end)
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "benchmarks/stress_firmware.h"
#include "signing/manifest.h"
#include "update/package_gate.h"
#include "update/update_command.h"

namespace {

// Wall seconds and process CPU seconds of one measured piece of work.
struct Times {
  double wall = 0;
  double cpu = 0;
};

double CpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The braced list is evaluated left to right, so the CPU span starts before and ends after the
// wall span.
template <typename Work>
Times Measure(Work work) {
  const double cpu = CpuSeconds();
  const auto start = std::chrono::steady_clock::now();
  work();
  return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
          CpuSeconds() - cpu};
}

// Runs the command through the shell with its input and output cut off; true only when std::system
// returns 0.
bool Run(const std::string& command) {
  return std::system((command + " </dev/null >/dev/null 2>&1").c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 5;
  std::string base = std::filesystem::temp_directory_path().string();
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // atoi gives 0 for text that is not a number, and std::max raises that to one run. Any other
    // argument becomes the base folder, and the last one given wins.
    if (arg == "--runs" && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else {
      base = arg;
    }
  }
  const std::filesystem::path dir = std::filesystem::path(base) / "qmd-verify-bench";
  // Clears any package left in the folder so that only the files made here are read and signed.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir / "keys");
  std::ofstream(dir / "Update318Mng.txt", std::ios::binary)
      << "#TT verify bench\r\n#PV Ver 9.99\r\n#FK MOT\r\n#FN stress.mot\r\n#LG update.log\r\n";
  std::printf("generating the stress firmware in %s ...\n", dir.c_str());
  if (!GenerateStressFirmware((dir / "stress.mot").string())) {
    std::fprintf(stderr, "verify_bench: cannot write the stress firmware\n");
    return 1;
  }
  // The unsigned package is read once only to hash its control and firmware files for the
  // manifest.
  const qmd::UpdatePackage unsigned_ = qmd::ReadUpdatePackage(dir.string());
  qmd::PackageManifest manifest;
  manifest.versionLabel = unsigned_.settings.versionLabel;
  manifest.sequence = 1;
  manifest.control = {unsigned_.files.controlName, qmd::Sha256Of(unsigned_.files.control)};
  manifest.firmware = {unsigned_.files.firmwareName, qmd::Sha256Of(*unsigned_.files.firmware)};
  std::ofstream(dir / qmd::kManifestFileName, std::ios::binary) << qmd::WriteManifest(manifest);
  const std::string keys = (dir / "keys").string();
  // Makes a key pair without a password and signs the manifest. The secret key is then deleted,
  // leaving the public key in the folder that trust reads.
  if (!Run("minisign -G -W -p " + keys + "/bench.pub -s " + keys + "/bench.key") ||
      !Run("minisign -S -s " + keys + "/bench.key -m " + (dir / qmd::kManifestFileName).string())) {
    std::fprintf(stderr, "verify_bench: minisign failed (is it installed?)\n");
    return 1;
  }
  std::filesystem::remove(keys + "/bench.key");
  const auto firmwareBytes = std::filesystem::file_size(dir / "stress.mot");

  qmd::PackageTrust trust;
  trust.keyFolders = {keys};
  std::vector<Times> verify;
  std::vector<Times> convert;
  // Each run reads the package from disk again, so file reading counts in the verify time. Any
  // verdict other than Valid ends the benchmark with exit 1.
  for (int run = 0; run < runs; ++run) {
    qmd::PackageVerdict verdict;
    qmd::UpdatePackage package;
    verify.push_back(Measure([&] {
      package = qmd::ReadUpdatePackage(dir.string());
      verdict = qmd::CheckUpdatePackage(package, trust);
    }));
    if (verdict.status != qmd::SignatureStatus::Valid) {
      std::fprintf(stderr, "verify_bench: the package was refused: %s\n",
                   qmd::PackageStatusLine(verdict).c_str());
      return 1;
    }
    // Conversion is timed on its own and its result is dropped.
    convert.push_back(Measure([&] { (void)qmd::PrepareCheckedFirmware(package); }));
  }
  std::filesystem::remove_all(dir);

  // Sorts by wall time and takes element size/2 as the median, with the CPU time of that same run.
  // The rate divides the firmware file size by the median wall time; for example, 94 MB in 0.2 s
  // prints 470 MB/s.
  const auto report = [&](const char* what, std::vector<Times> times) {
    std::sort(times.begin(), times.end(), [](const Times& a, const Times& b) { return a.wall < b.wall; });
    const Times& median = times[times.size() / 2];
    std::printf("  %-28s %.3f s wall (best %.3f s), %.3f s CPU, %.0f MB/s\n", what, median.wall,
                times.front().wall, median.cpu, static_cast<double>(firmwareBytes) / 1e6 / median.wall);
  };
  std::printf("package of a %.1f MB firmware, %d runs (medians):\n",
              static_cast<double>(firmwareBytes) / 1e6, runs);
  report("read and verify", verify);
  report("convert the checked bytes", convert);
  return 0;
}
