#include "sim/pseudo_terminal.h"

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qmd {

std::optional<PseudoTerminal> PseudoTerminal::Open(std::string& error) {
  UniqueFd master(::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK));
  if (!master.valid() || ::grantpt(master.get()) != 0 || ::unlockpt(master.get()) != 0) {
    error = std::string("cannot create a pseudo-terminal: ") + std::strerror(errno);
    return std::nullopt;
  }
  char name[128];
  if (::ptsname_r(master.get(), name, sizeof name) != 0) {
    error = std::string("cannot name the pseudo-terminal: ") + std::strerror(errno);
    return std::nullopt;
  }
  // Set through the master, the slave's settings hold from the host's first
  // open on; the slave itself stays closed, so its last close shows as a hang-up.
  termios settings{};
  if (::tcgetattr(master.get(), &settings) != 0) {
    error = std::string("cannot read the terminal settings: ") + std::strerror(errno);
    return std::nullopt;
  }
  ::cfmakeraw(&settings);
  if (::tcsetattr(master.get(), TCSANOW, &settings) != 0) {
    error = std::string("cannot set raw mode: ") + std::strerror(errno);
    return std::nullopt;
  }
  return PseudoTerminal(std::move(master), name);
}

}  // namespace qmd
