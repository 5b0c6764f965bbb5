// The long random-fault soak: whole updates in process against the in-memory
// logger, each with one fault drawn from a seed. Prints runs, faults by kind,
// wrong outcomes (each with the seed that replays it) and the time taken.
//   soak_bench [RUNS [BASE_SEED]]     default 100000 runs, a fresh base seed
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "tests/soak/soak_run.h"
#include "tests/support/scratch_dir.h"

int main(int argc, char** argv) {
  using namespace qmd::soak;
  const std::uint64_t runs = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 100000;
  std::uint64_t base = 0;
  if (argc > 2) {
    base = std::strtoull(argv[2], nullptr, 10);
  } else {
    std::random_device device;
    base = (std::uint64_t{device()} << 32) | device();
  }
  std::printf("soak: %llu runs from base seed %llu\n", static_cast<unsigned long long>(runs),
              static_cast<unsigned long long>(base));
  std::fflush(stdout);

  const qmd::test::ScratchDir dir("qmd-soak-bench");
  const auto start = std::chrono::steady_clock::now();
  const std::clock_t cpuStart = std::clock();
  const SoakFigures figures = RunSoak(dir.str(), base, runs);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double cpu = static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;

  std::printf("\n%-18s %10s %8s\n", "fault", "runs", "wrong");
  for (int kind = 0; kind < kFaultKinds; ++kind) {
    const auto k = static_cast<std::size_t>(kind);
    std::printf("%-18s %10llu %8llu\n", FaultName(static_cast<FaultKind>(kind)),
                static_cast<unsigned long long>(figures.byKind[k]),
                static_cast<unsigned long long>(figures.wrongByKind[k]));
  }
  std::printf("\n%-10s %s\n", "runs", "ended with the box");
  for (const auto& [box, count] : figures.byLastBox) {
    std::printf("%10llu %s\n", static_cast<unsigned long long>(count), box.c_str());
  }
  std::printf("\nruns %llu, updates completed %llu, failed %llu, wrong outcomes %llu\n",
              static_cast<unsigned long long>(figures.runs),
              static_cast<unsigned long long>(figures.succeeded),
              static_cast<unsigned long long>(figures.runs - figures.succeeded),
              static_cast<unsigned long long>(figures.wrong));
  std::printf("time %.2f s wall, %.2f s CPU, %.0f runs/s\n", seconds, cpu,
              seconds > 0 ? static_cast<double>(figures.runs) / seconds : 0.0);
  return figures.wrong == 0 ? 0 : 1;
}
