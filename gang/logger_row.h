#pragma once
// Where each logger of a gang stands: the model a front end shows, one row
// per update in the order they started.

#include <cstdint>
#include <optional>
#include <string>

namespace qmd::gang {

enum class LoggerPhase { Checking, Asking, Erasing, Writing, Completed, Failed, Stopped };

struct LoggerRow {
  int portNumber = 0;
  std::string device;   // the port's device path
  std::string location; // the USB location; empty: not known
  std::string logPath;  // empty: the control file names no log
  LoggerPhase phase = LoggerPhase::Checking;
  int blocksDone = 0;
  int blocksTotal = 0;
  std::optional<std::uint64_t> msLeft;
  std::uint64_t elapsedMs = 0;  // once ended
  int logResult = 0;            // WriteLogFile's result, once ended
  // Once ended: why it did not complete, in the front end's words; "-": it did.
  std::string reason;
};

}  // namespace qmd::gang
