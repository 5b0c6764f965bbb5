#pragma once
// Command line of qmd318-sim.

#include <string>
#include <vector>

#include "sim/logger_model.h"

namespace qmd {

struct SimOptions {
  std::string linkPath;
  std::string ttyPath;  // serve this terminal device instead of a pseudo-terminal
  LoggerOptions logger;
  bool pace = false;
  bool exitOnClose = false;
  std::string flashOut;
  std::string summary;
  std::string sysfsDir;
  std::string usbLocation = "1-1";  // in the sysfs tree: the device's place on the buses
  std::string usbSerial;            // in the sysfs tree; empty: none
  std::string replayPath;  // answer as this trace says, instead of the model
  bool fast = false;       // replay without the recorded delays
};

struct SimCommandLine {
  enum class Action { Run, Help, Version, UsageError };
  Action action = Action::UsageError;
  SimOptions options;
  std::string error;  // for UsageError
};

// `args` without the program name.
SimCommandLine ParseSimCommandLine(const std::vector<std::string>& args);
std::string SimUsage();

}  // namespace qmd
