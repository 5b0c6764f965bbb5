/*
 * Places the history database in the user's state folder and names this boot and process, so a row
 * marked running can be checked for a live owner.
 */
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>

#include "history/history_place.h"

namespace qmd::history {

std::string DefaultHistoryPath() {
  const char* state = std::getenv("XDG_STATE_HOME");
  std::string folder;
  // A relative XDG_STATE_HOME falls back to HOME: HOME=/home/u gives
  // /home/u/.local/state/qmd318-updater/history.db.
  if (state != nullptr && state[0] == '/') {
    folder = state;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
    folder = std::string(home) + "/.local/state";
  } else {
    return {};
  }
  return folder + "/qmd318-updater/history.db";
}

std::string CurrentBoot() {
  std::ifstream file("/proc/sys/kernel/random/boot_id");
  std::string boot;
  // A file that cannot be read leaves the id empty.
  std::getline(file, boot);
  return boot;
}

std::int64_t CurrentProcessId() { return ::getpid(); }

bool ProcessRuns(std::int64_t pid) {
  // EPERM: it runs, as another user.
  return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
}

}  // namespace qmd::history
