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

std::string ProcessName(const fs::path& processFolder) {
  std::ifstream in(processFolder / "comm");
  std::string name;
  std::getline(in, name);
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
  std::error_code error;
  struct stat wanted {};
  if (::stat(devicePath.c_str(), &wanted) != 0) return {};
  for (const fs::directory_entry& process : fs::directory_iterator("/proc", error)) {
    const std::string pid = process.path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code fdError;
    for (const fs::directory_entry& fd : fs::directory_iterator(process.path() / "fd", fdError)) {
      struct stat open {};
      if (::stat(fd.path().c_str(), &open) != 0) continue;
      if (open.st_rdev == wanted.st_rdev && open.st_ino == wanted.st_ino &&
          open.st_dev == wanted.st_dev) {
        return ProcessName(process.path()) + ", pid " + pid;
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
