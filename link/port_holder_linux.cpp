#include <grp.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "link/port_holder.h"

namespace qmd {
namespace {

namespace fs = std::filesystem;

// Any program may name itself: nothing it picks reaches a terminal or a box as a control code.
std::string ProcessName(const fs::path& processFolder) {
  std::ifstream in(processFolder / "comm");
  std::string name;
  std::getline(in, name);
  for (char& c : name) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  }
  return name;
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

std::string PortGroup(const std::string& devicePath) {
  struct stat info {};
  if (::stat(devicePath.c_str(), &info) != 0 || info.st_gid == 0) return {};
  const group* entry = ::getgrgid(info.st_gid);
  return entry != nullptr ? entry->gr_name : std::to_string(info.st_gid);
}

}  // namespace qmd
