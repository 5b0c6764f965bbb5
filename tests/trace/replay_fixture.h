#pragma once
// Runs the Update command against a recorded logger in memory, on a manual
// clock: the firmware is rebuilt from the trace's own block writes, every
// question is answered Yes, as the recorded update was.

#include <filesystem>
#include <string>
#include <vector>

#include "trace/replay_port.h"
#include "trace/replay_script.h"
#include "trace/trace_reader.h"
#include "tests/support/fake_ui.h"
#include "tests/support/scratch_dir.h"

namespace qmd::test {

struct ReplayOutcome {
  ReplayProgress progress;
  std::size_t requests = 0;  // in the trace
  std::string log;           // the log file the replayed update wrote
  std::vector<ShownBox> boxes;
  std::string status;                 // the status line at the end
  std::vector<std::string> timing;    // every break of the logger's timing contract
};

// The image bytes of blocks 1 to 60 (0x9000 up) as the trace sent them;
// blocks the trace never sent hold 0xFF.
std::string FirmwareOfTrace(const Trace& trace);

// Replays `trace` with the Bin firmware `firmware` in a scratch folder.
ReplayOutcome ReplayUpdate(const Trace& trace, const std::string& firmware);

}  // namespace qmd::test
