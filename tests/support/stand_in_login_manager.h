#pragma once
// A private system bus for tests: dbus-daemon plus a stand-in login manager
// that answers Inhibit with one end of a pipe and watches the other, so that
// a test sees whether the inhibitor lock is held and when it is given back.

#include <poll.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/scoped_env.h"
#include "tests/support/scratch_dir.h"

namespace qmd::test {

// org.freedesktop.login1 on its own thread and bus connection.
class StandInLoginManager {
 public:
  explicit StandInLoginManager(const std::string& address) {
    using namespace std::chrono_literals;
    thread_ = std::thread([this, address] { Run(address); });
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (!ready_ && !failed_ && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(10ms);
    }
  }
  ~StandInLoginManager() {
    stop_ = true;
    thread_.join();
    for (int fd : keptEnds_) ::close(fd);
  }
  bool ready() const { return ready_; }
  // As a policy that lets this user hold back sleep but not shutdown.
  void RefuseShutdownLocks() { refuseShutdown_ = true; }

  std::vector<std::string> lastArguments() {
    std::lock_guard lock(mutex_);
    return arguments_;
  }
  // How many locks were asked for.
  std::size_t Taken() {
    std::lock_guard lock(mutex_);
    return keptEnds_.size();
  }
  // Whether every holder of the handed-out end has closed it.
  bool Released() {
    std::lock_guard lock(mutex_);
    if (keptEnds_.empty()) return false;
    pollfd p{keptEnds_.back(), POLLIN, 0};
    return ::poll(&p, 1, 0) == 1 && (p.revents & POLLHUP) != 0;
  }

 private:
  static int Inhibit(sd_bus_message* call, void* self, sd_bus_error*) {
    auto* manager = static_cast<StandInLoginManager*>(self);
    const char* fields[4] = {};
    if (sd_bus_message_read(call, "ssss", &fields[0], &fields[1], &fields[2], &fields[3]) < 0) {
      return -EINVAL;
    }
    if (manager->refuseShutdown_ && std::string_view(fields[0]).find("shutdown") != std::string_view::npos) {
      return sd_bus_reply_method_errorf(call, SD_BUS_ERROR_ACCESS_DENIED, "Permission denied");
    }
    int ends[2];
    if (::pipe(ends) != 0) return -errno;
    {
      std::lock_guard lock(manager->mutex_);
      manager->arguments_.assign(fields, fields + 4);
      manager->keptEnds_.push_back(ends[0]);
    }
    const int result = sd_bus_reply_method_return(call, "h", ends[1]);
    ::close(ends[1]);  // the reply carried its own copy
    return result;
  }

  void Run(const std::string& address) {
    static const sd_bus_vtable vtable[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_METHOD("Inhibit", "ssss", "h", Inhibit, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_VTABLE_END};
    sd_bus* bus = nullptr;
    if (sd_bus_new(&bus) < 0 || sd_bus_set_address(bus, address.c_str()) < 0 ||
        sd_bus_set_bus_client(bus, 1) < 0 || sd_bus_start(bus) < 0 ||
        sd_bus_add_object_vtable(bus, nullptr, "/org/freedesktop/login1",
                                 "org.freedesktop.login1.Manager", vtable, this) < 0 ||
        sd_bus_request_name(bus, "org.freedesktop.login1", 0) < 0) {
      failed_ = true;
      sd_bus_flush_close_unref(bus);
      return;
    }
    ready_ = true;
    while (!stop_) {
      if (sd_bus_process(bus, nullptr) > 0) continue;
      sd_bus_wait(bus, 50'000);
    }
    sd_bus_flush_close_unref(bus);
  }

  std::thread thread_;
  std::atomic<bool> ready_{false};
  std::atomic<bool> failed_{false};
  std::atomic<bool> stop_{false};
  std::atomic<bool> refuseShutdown_{false};
  std::mutex mutex_;
  std::vector<std::string> arguments_;
  std::vector<int> keptEnds_;
};

// Waits a little for the last lock to be given back: the bus daemon may let
// go of its passing copy a moment after the holder did.
inline bool ReleasedSoon(StandInLoginManager& manager) {
  using namespace std::chrono_literals;
  const auto until = std::chrono::steady_clock::now() + 5s;
  while (!manager.Released() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(10ms);
  }
  return manager.Released();
}

// dbus-daemon on a socket in a scratch folder. The set-up installs it: under
// CI its absence fails the test, elsewhere the test skips.
class PrivateBus {
 public:
  explicit PrivateBus(const char* daemon)
      : address_("unix:path=" + (dir_.path() / "bus").string()),
        daemon_({daemon, "--session", "--nofork", "--nopidfile", "--address=" + address_,
                 "--print-address"}) {}
  // False: no daemon; the caller skips.
  bool Started() {
    using namespace std::chrono_literals;
    if (daemon_.WaitForOutput("\n", 10s)) return true;
    const char* ci = std::getenv("CI");
    if (ci != nullptr && std::string_view(ci) == "true") ADD_FAILURE() << "no dbus-daemon: " << daemon_.err();
    return false;
  }
  const std::string& address() const { return address_; }
  std::string NoBusAddress() const { return "unix:path=" + (dir_.path() / "none").string(); }

 private:
  ScratchDir dir_{"qmd318-bus"};
  std::string address_;
  ChildProcess daemon_;
};

}  // namespace qmd::test
