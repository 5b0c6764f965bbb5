#include <string>

#include "cli/port_problem.h"

namespace qmd::cli {
namespace {

std::string PortName(std::uint16_t portNumber, const std::string& devicePath) {
  return "COM" + std::to_string(portNumber) + " (" + devicePath + ")";
}

}  // namespace

std::string PortStateText(int openResult, AccessRefusal refusal, const std::string& devicePath) {
  if (openResult == kCommOk) return "free";
  if (openResult != kCommAccessDenied) return "cannot be opened";
  if (refusal == AccessRefusal::PermissionDenied) return "permission denied";
  const std::string holder = PortHolder(devicePath);
  return "busy: held by another program" + (holder.empty() ? "" : " (" + holder + ")");
}

std::string PortProblemHint(std::uint16_t portNumber, const std::string& devicePath,
                            AccessRefusal refusal) {
  const std::string port = PortName(portNumber, devicePath);
  if (refusal == AccessRefusal::Busy) {
    const std::string holder = PortHolder(devicePath);
    return port + " is held by another program" + (holder.empty() ? "" : " (" + holder + ")") +
           ".\nClose that program and try again.\n";
  }
  if (refusal != AccessRefusal::PermissionDenied) return {};
  const std::string group = PortGroup(devicePath);
  std::string hint = port + ": permission denied; this user may not open the logger's port.\n" +
                     "Install the qmd318-updater package (its udev rule gives the logged-in user\n" +
                     "the logger's port), then unplug and plug in the logger";
  if (group.empty()) return hint + ".\n";
  return hint + ";\nor join the port's group (" + group + ") and log out and in again:\n" +
         "  sudo usermod -aG " + group + " \"$USER\"\n";
}

}  // namespace qmd::cli
