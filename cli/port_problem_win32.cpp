#include "cli/port_problem.h"

namespace qmd::cli {

std::string PortStateText(int openResult, AccessRefusal, const std::string&) {
  if (openResult == kCommOk) return "free";
  if (openResult != kCommAccessDenied) return "cannot be opened";
  return "busy: held by another program";
}

std::string PortProblemHint(std::uint16_t portNumber, const std::string&, AccessRefusal refusal) {
  if (refusal == AccessRefusal::None) return {};
  return "COM" + std::to_string(portNumber) +
         " is held by another program.\nClose that program and try again.\n";
}

}  // namespace qmd::cli
