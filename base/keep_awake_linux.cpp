// The login manager's inhibitor lock over the system bus: logind keeps the
// machine from sleeping for as long as the descriptor it hands out stays open.

#include <fcntl.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "base/keep_awake.h"

namespace qmd {
namespace {

// Shutdown too: a reboot half way through (the desktop's Power Off, an
// unattended upgrade) leaves the logger erased as surely as a suspend does.
// Where the login manager's policy refuses a shutdown lock to this user,
// sleep and the lid are still worth holding back.
constexpr const char* kWhat = "shutdown:sleep:idle:handle-lid-switch";
constexpr const char* kWhatWithoutShutdown = "sleep:idle:handle-lid-switch";
// A system bus whose login manager does not answer must not hold up the update.
constexpr std::uint64_t kCallTimeoutUs = 5'000'000;

class InhibitorLock final : public AwakeLock {
 public:
  explicit InhibitorLock(int fd) : fd_(fd) {}
  InhibitorLock(const InhibitorLock&) = delete;
  InhibitorLock& operator=(const InhibitorLock&) = delete;
  ~InhibitorLock() override { ::close(fd_); }

 private:
  int fd_;
};

struct BusDeleter {
  void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
struct MessageDeleter {
  void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};

class BusError {
 public:
  BusError() = default;
  BusError(const BusError&) = delete;
  BusError& operator=(const BusError&) = delete;
  ~BusError() { sd_bus_error_free(&error_); }
  sd_bus_error* get() { return &error_; }
  std::string Describe(int result) const {
    if (sd_bus_error_is_set(&error_) && error_.message != nullptr) return error_.message;
    return std::strerror(-result);
  }

 private:
  sd_bus_error error_ = SD_BUS_ERROR_NULL;
};

}  // namespace

std::unique_ptr<AwakeLock> HoldAwake(std::string_view who, std::string_view why,
                                     std::string& whyNot) {
  sd_bus* rawBus = nullptr;
  int result = sd_bus_open_system(&rawBus);
  if (result < 0) {
    whyNot = std::string("no system bus: ") + std::strerror(-result);
    return nullptr;
  }
  std::unique_ptr<sd_bus, BusDeleter> bus(rawBus);
  sd_bus_set_method_call_timeout(bus.get(), kCallTimeoutUs);

  const std::string whoText(who);
  const std::string whyText(why);
  sd_bus_message* rawReply = nullptr;
  for (const char* what : {kWhat, kWhatWithoutShutdown}) {
    BusError error;
    result = sd_bus_call_method(bus.get(), "org.freedesktop.login1", "/org/freedesktop/login1",
                                "org.freedesktop.login1.Manager", "Inhibit", error.get(), &rawReply,
                                "ssss", what, whoText.c_str(), whyText.c_str(), "block");
    if (result >= 0) break;
    whyNot = "the login manager refused: " + error.Describe(result);
    // No login manager, or none that answers: asking again would not help.
    if (!sd_bus_error_has_names(error.get(), SD_BUS_ERROR_ACCESS_DENIED,
                                SD_BUS_ERROR_INTERACTIVE_AUTHORIZATION_REQUIRED)) {
      return nullptr;
    }
  }
  if (result < 0) return nullptr;
  whyNot.clear();
  std::unique_ptr<sd_bus_message, MessageDeleter> reply(rawReply);
  int fd = -1;
  result = sd_bus_message_read(reply.get(), "h", &fd);
  if (result < 0) {
    whyNot = std::string("the login manager's answer is unreadable: ") + std::strerror(-result);
    return nullptr;
  }
  // The reply owns its descriptor; the lock lasts as long as our copy.
  const int held = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  if (held < 0) {
    whyNot = std::string("cannot keep the lock: ") + std::strerror(errno);
    return nullptr;
  }
  return std::make_unique<InhibitorLock>(held);
}

}  // namespace qmd
