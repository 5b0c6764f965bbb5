/*
 * On Windows every refused open reads as busy with no holder named, and any refusal but None gets
 * the held-port hint naming only the COM label; the path and the kind of refusal go unused.
 */
#include "link/serial_port.h"
#include "cli/port_problem.h"
#include "cli/words.h"

namespace qmd::cli {

std::string PortStateText(int openResult, AccessRefusal, const std::string&) {
  if (openResult == kCommOk) return std::string(Say(Word::PortFree));
  if (openResult != kCommAccessDenied) return std::string(Say(Word::PortNotOpenable));
  return std::string(Say(Word::PortBusy));
}

std::string PortProblemHint(std::uint16_t portNumber, const std::string&, AccessRefusal refusal) {
  if (refusal == AccessRefusal::None) return {};
  return Say(Word::HintHeld, {PortLabel(portNumber)});
}

}  // namespace qmd::cli
