#include <grp.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "cli/port_problem.h"

namespace qmd::cli {
namespace {

namespace fs = std::filesystem;

// Any program may name itself: nothing it picks reaches the terminal as a control code.
std::string ProcessName(const fs::path& processFolder) {
  std::ifstream in(processFolder / "comm");
  std::string name;
  std::getline(in, name);
  for (char& c : name) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  }
  return name;
}

// The group that owns the device node (dialout on Debian), or empty when
// joining it is no advice (root's group, or none).
std::string DeviceGroup(const std::string& devicePath) {
  struct stat info {};
  if (::stat(devicePath.c_str(), &info) != 0 || info.st_gid == 0) return {};
  const group* entry = ::getgrgid(info.st_gid);
  return entry != nullptr ? entry->gr_name : std::to_string(info.st_gid);
}

std::string PortName(std::uint16_t portNumber, const std::string& devicePath) {
  return "COM" + std::to_string(portNumber) + " (" + devicePath + ")";
}

}  // namespace

// As fuser does: every /proc/PID/fd entry this user may read, compared by the
// device's identity, so that a link to the device matches too.
std::string PortHolder(const std::string& devicePath) {
  struct stat wanted {};
  if (::stat(devicePath.c_str(), &wanted) != 0) return {};
  // Processes come and go while we look: every step takes its error quietly.
  std::error_code error;
  for (fs::directory_iterator process("/proc", error), end; !error && process != end;
       process.increment(error)) {
    const std::string pid = process->path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code fdError;
    for (fs::directory_iterator fd(process->path() / "fd", fdError); !fdError && fd != end;
         fd.increment(fdError)) {
      struct stat open {};
      if (::stat(fd->path().c_str(), &open) != 0) continue;
      if (open.st_rdev == wanted.st_rdev && open.st_ino == wanted.st_ino &&
          open.st_dev == wanted.st_dev) {
        return ProcessName(process->path()) + ", pid " + pid;
      }
    }
  }
  return {};
}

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
  const std::string group = DeviceGroup(devicePath);
  std::string hint = port + ": permission denied; this user may not open the logger's port.\n" +
                     "Install the qmd318-updater package (its udev rule gives the logged-in user\n" +
                     "the logger's port), then unplug and plug in the logger";
  if (group.empty()) return hint + ".\n";
  return hint + ";\nor join the port's group (" + group + ") and log out and in again:\n" +
         "  sudo usermod -aG " + group + " \"$USER\"\n";
}

}  // namespace qmd::cli
