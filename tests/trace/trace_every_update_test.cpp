// The dialog's --trace: one file per update of the session, and an update
// that runs unrecorded rather than not at all when its file cannot be made.

#include <gtest/gtest.h>

#include "tests/support/scratch_dir.h"
#include "trace/trace_every_update.h"
#include "trace/trace_reader.h"

namespace qmd::test {
namespace {

class NoLogger final : public PortAccess {
 public:
  int FindDevicePort() override { return -1; }
  int OpenDevicePort(int, SerialPort&) override { return kCommOpenFailed; }
};

MakePortAccess MakeNoLogger() {
  return [](LinkServices) { return std::make_unique<NoLogger>(); };
}

TEST(TraceEveryUpdate, EachUpdateOfASessionHasItsOwnFile) {
  const ScratchDir dir;
  TraceEveryUpdate factory(dir.File("t.jsonl"), dir.str(), "dialog", MakeNoLogger());
  ManualClock clock;
  for (int update = 1; update <= 3; ++update) {
    const auto ports = factory(LinkServices{&clock, {}});
    EXPECT_EQ(ports->FindDevicePort(), -1);
  }
  for (const char* name : {"t.jsonl", "t.jsonl.2", "t.jsonl.3"}) {
    Trace trace;
    std::string error;
    ASSERT_TRUE(ReadTraceFile(dir.File(name), trace, error)) << error;
    EXPECT_EQ(trace.program, "dialog");
    ASSERT_EQ(trace.records.size(), 1u) << name;
    EXPECT_EQ(trace.records[0].op, TraceOp::Find);
    EXPECT_EQ(trace.records[0].result, -1);
  }
}

TEST(TraceEveryUpdate, AnUpdateWhoseFileCannotBeMadeRunsUnrecorded) {
  const ScratchDir dir;
  TraceEveryUpdate factory(dir.File("gone/t.jsonl"), dir.str(), "dialog", MakeNoLogger());
  ManualClock clock;
  const auto ports = factory(LinkServices{&clock, {}});
  ASSERT_NE(ports, nullptr);
  EXPECT_EQ(ports->FindDevicePort(), -1);
}

}  // namespace
}  // namespace qmd::test
