/*
 * Builds a per-port log name by inserting the port's label, and the update count when above one,
 * before the extension of the file name's last path part.
 */
#include "gang/port_log_name.h"

#include "link/serial_port.h"

namespace qmd::gang {

std::string PortLogFileName(const std::string& logFileName, int portNumber, int update) {
  if (logFileName.empty()) return {};
  const std::size_t slash = logFileName.rfind('/');
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t dot = logFileName.rfind('.');
  const std::size_t insertAt =
      dot == std::string::npos || dot <= nameStart ? logFileName.size() : dot;
  std::string name = logFileName;
  std::string tag = "-" + PortLabel(portNumber);
  if (update > 1) tag += "-" + std::to_string(update);
  name.insert(insertAt, tag);
  return name;
}

}  // namespace qmd::gang
