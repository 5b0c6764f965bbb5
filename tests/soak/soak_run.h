#pragma once
// Random-fault soak: whole updates in process against the in-memory logger on
// a manual clock, each with one fault drawn from a seed, and a check that the
// update ended the way the logger's behaviour says it must. The expected end
// is worked out here from the fault alone, exchange by exchange, never from
// what the code under test did.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sim/logger_model.h"
#include "update/update_command.h"
#include "update/ui_services.h"

namespace qmd::soak {

enum class FaultKind {
  None,           // a healthy logger (the box answers may still end the update)
  Refuse,         // one command answered with NAK, "recording" or another status
  OtherModel,     // identification with another model code
  StrayByte,      // a byte of noise ahead of the first answer
  PartialAnswer,  // answers to one command arrive in two parts
  BadEcho,        // a block echoed with one byte changed
  NoEcho,         // a block written but never answered
  ShortEcho,      // a block echo cut short
  PullCable,      // the line goes dead at a block
  WriteFault,     // one write of the host fails or comes up short
  Stop,           // the user asks for a stop at a random moment
  MissingFirmware,
  BrokenAnswer,    // every answer to one preparation command with a broken frame
  BrokenEcho,      // a block echoed in a broken frame
  OtherBlockEcho,  // a block stored right but echoed with another block's data
};
inline constexpr int kFaultKinds = 15;
const char* FaultName(FaultKind kind);

// Everything one run is made of; DrawRun gives the same run for the same seed.
struct RunPlan {
  std::uint64_t seed = 0;
  FaultKind kind = FaultKind::None;
  bool mot = false;      // S-record firmware, else a raw image
  bool paced = false;    // the line runs at 19200 baud
  LoggerOptions logger;  // recording, and the logger's fault
  std::uint32_t heldBackDelayMs = 1000;
  BoxAnswer identityAnswer = BoxAnswer::No;
  BoxAnswer confirmAnswer = BoxAnswer::Yes;
  BoxAnswer recordingAnswer = BoxAnswer::Yes;
  int faultyWrite = 0;   // WriteFault: the n-th write of the host (from 1)
  int writeResult = -1;  // its result; kShortWrite: fewer bytes than asked
  std::uint64_t stopAtMs = 0;  // Stop: every write from this time on fails (line not paced)
};
inline constexpr int kShortWrite = 1;

RunPlan DrawRun(std::uint64_t seed);
std::string Describe(const RunPlan& plan);
// The seed of run `index` of a soak started from `base`.
std::uint64_t RunSeed(std::uint64_t base, std::uint64_t index);

struct RunResult {
  bool succeeded = false;           // the update reported success
  std::string lastBox;              // the text of the last box shown, empty when none
  std::vector<std::string> wrongs;  // every way the run ended wrong; empty when right
};

// Holds the program folder (control file, both firmware files, log) for many runs.
class SoakRunner {
 public:
  explicit SoakRunner(std::string dir);
  RunResult Run(const RunPlan& plan) { return Run(plan, plan); }
  // Runs `plan` but expects the end of `expected`: shows that a wrong end is caught.
  RunResult Run(const RunPlan& plan, const RunPlan& expected);

 private:
  std::string dir_;
  UpdaterState state_;  // kept from run to run, as a program keeps it
};

// A soak of `runs` runs from `base`; prints every wrong run with its seed.
struct SoakFigures {
  std::uint64_t runs = 0;
  std::uint64_t succeeded = 0;
  std::uint64_t wrong = 0;
  std::array<std::uint64_t, kFaultKinds> byKind{};
  std::array<std::uint64_t, kFaultKinds> wrongByKind{};
  std::vector<std::uint64_t> wrongSeeds;
  std::map<std::string, std::uint64_t> byLastBox;  // which row of the failure tables each run ended in
};
SoakFigures RunSoak(const std::string& dir, std::uint64_t base, std::uint64_t runs,
                    bool printWrongs = true);

}  // namespace qmd::soak
