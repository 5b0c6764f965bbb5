// A short random-fault soak. QMD_SOAK_RUNS sets the number of runs,
// QMD_SOAK_BASE the seed they are drawn from, and QMD_SOAK_SEED replays the
// one run whose seed a failure printed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/soak/soak_run.h"
#include "tests/support/scratch_dir.h"

namespace qmd::soak {
namespace {

// A sanitizer build runs some forty times slower; it gets a tenth of the runs.
#if defined(__SANITIZE_ADDRESS__)
constexpr std::uint64_t kDefaultRuns = 300;
#else
constexpr std::uint64_t kDefaultRuns = 3000;
#endif

std::uint64_t EnvNumber(const char* name, std::uint64_t fallback) {
  const char* text = std::getenv(name);
  return text != nullptr && *text != '\0' ? std::strtoull(text, nullptr, 10) : fallback;
}

std::string Wrongs(const RunResult& result) {
  std::string text;
  for (const std::string& wrong : result.wrongs) text += "\n  - " + wrong;
  return text;
}

TEST(Soak, WholeUpdatesWithRandomFaultsEndRight) {
  const test::ScratchDir dir("qmd-soak");
  if (std::getenv("QMD_SOAK_SEED") != nullptr) {
    const RunPlan plan = DrawRun(EnvNumber("QMD_SOAK_SEED", 0));
    const RunResult result = SoakRunner(dir.str()).Run(plan);
    std::printf("%s\n", Describe(plan).c_str());
    EXPECT_TRUE(result.wrongs.empty()) << Wrongs(result);
    return;
  }

  const std::uint64_t base = EnvNumber("QMD_SOAK_BASE", 318);
  const SoakFigures figures = RunSoak(dir.str(), base, EnvNumber("QMD_SOAK_RUNS", kDefaultRuns));
  EXPECT_EQ(figures.wrong, 0u) << "base seed " << base << "; each wrong run is printed above";
  // Both ends are reached, and every kind of fault was drawn.
  EXPECT_GT(figures.succeeded, 0u);
  EXPECT_LT(figures.succeeded, figures.runs);
  for (int kind = 0; kind < kFaultKinds; ++kind) {
    EXPECT_GT(figures.byKind[static_cast<std::size_t>(kind)], 0u)
        << FaultName(static_cast<FaultKind>(kind));
  }
}

// The check itself: a run that ends otherwise than its plan says is caught.
TEST(Soak, CatchesAnEndOtherThanThePlanned) {
  const test::ScratchDir dir("qmd-soak");
  SoakRunner runner(dir.str());
  RunPlan healthy = DrawRun(1);
  healthy.kind = FaultKind::None;
  healthy.logger = {};
  healthy.confirmAnswer = BoxAnswer::Yes;
  ASSERT_TRUE(runner.Run(healthy).wrongs.empty()) << Wrongs(runner.Run(healthy));

  RunPlan badEcho = healthy;
  badEcho.kind = FaultKind::BadEcho;
  badEcho.logger.badEchoBlock = 5;
  RunPlan refused = healthy;
  refused.kind = FaultKind::Refuse;
  refused.logger.refuseCommand = 0x70;
  RunPlan recording = healthy;
  recording.logger.recording = true;

  const struct {
    const char* what;
    const RunPlan& run;
    const RunPlan& expected;
  } cases[] = {
      {"bad echo taken for healthy", badEcho, healthy},
      {"healthy taken for bad echo", healthy, badEcho},
      {"refused check mode taken for healthy", refused, healthy},
      {"recording logger taken for idle", recording, healthy},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(runner.Run(c.run, c.expected).wrongs.empty()) << c.what;
  }
}

}  // namespace
}  // namespace qmd::soak
