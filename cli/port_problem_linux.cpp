/*
 * Turns the result of opening a logger port into text on Linux: a state text for the listing and a
 * hint for a refused port. Both ask PortHolder who holds a busy port, and the permission hint asks
 * PortGroup for a group name; when either comes back empty, the wording without that name is used.
 */
#include <string>

#include "link/serial_port.h"
#include "cli/port_problem.h"
#include "cli/words.h"

namespace qmd::cli {
namespace {

std::string PortName(std::uint16_t portNumber, const std::string& devicePath) {
  return PortLabel(portNumber) + " (" + devicePath + ")";
}

}  // namespace

std::string PortStateText(int openResult, AccessRefusal refusal, const std::string& devicePath) {
  if (openResult == kCommOk) return std::string(Say(Word::PortFree));
  if (openResult != kCommAccessDenied) return std::string(Say(Word::PortNotOpenable));
  if (refusal == AccessRefusal::PermissionDenied) return std::string(Say(Word::PortDenied));
  const std::string holder = PortHolder(devicePath);
  return holder.empty() ? std::string(Say(Word::PortBusy)) : Say(Word::PortBusyBy, {holder});
}

std::string PortProblemHint(std::uint16_t portNumber, const std::string& devicePath,
                            AccessRefusal refusal) {
  const std::string port = PortName(portNumber, devicePath);
  if (refusal == AccessRefusal::Busy) {
    const std::string holder = PortHolder(devicePath);
    return holder.empty() ? Say(Word::HintHeld, {port}) : Say(Word::HintHeldBy, {port, holder});
  }
  // A refusal that is neither busy nor permission denied gets no hint at all.
  if (refusal != AccessRefusal::PermissionDenied) return {};
  const std::string group = PortGroup(devicePath);
  return group.empty() ? Say(Word::HintDenied, {port}) : Say(Word::HintDeniedGroup, {port, group});
}

}  // namespace qmd::cli
