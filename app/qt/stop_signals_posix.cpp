#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <array>
#include <cerrno>
#include <csignal>

#include "app/qt/stop_signals.h"

namespace qmd {
namespace {

constexpr std::array<int, 3> kStopSignals = {SIGTERM, SIGHUP, SIGINT};

// The write end of the self-pipe: all a handler may touch.
volatile std::sig_atomic_t gWakeFd = -1;

extern "C" void OnStopSignal(int number) {
  const int savedErrno = errno;
  // Which signal, so that a hang-up can be told from the others.
  const char byte = static_cast<char>(number);
  // A full pipe already holds a wake-up; nothing is lost by failing.
  [[maybe_unused]] const ssize_t written = write(gWakeFd, &byte, 1);
  errno = savedErrno;
}

// Both ends of a pipe, closed on destruction.
class SelfPipe {
 public:
  SelfPipe() {
    if (pipe2(fds_.data(), O_CLOEXEC | O_NONBLOCK) != 0) fds_ = {-1, -1};
  }
  ~SelfPipe() {
    for (const int fd : fds_) {
      if (fd >= 0) close(fd);
    }
  }
  SelfPipe(const SelfPipe&) = delete;
  SelfPipe& operator=(const SelfPipe&) = delete;
  bool valid() const { return fds_[0] >= 0; }
  int readEnd() const { return fds_[0]; }
  int writeEnd() const { return fds_[1]; }

 private:
  std::array<int, 2> fds_{-1, -1};
};

}  // namespace

struct StopSignals::Handlers {
  SelfPipe pipe;
  std::function<bool()> writing;
  std::unique_ptr<QSocketNotifier> notifier;
  std::array<struct sigaction, kStopSignals.size()> previous{};
};

StopSignals::StopSignals(QObject* parent) : QObject(parent), handlers_(std::make_unique<Handlers>()) {
  if (!handlers_->pipe.valid()) return;
  const int readEnd = handlers_->pipe.readEnd();
  handlers_->notifier = std::make_unique<QSocketNotifier>(readEnd, QSocketNotifier::Read);
  connect(handlers_->notifier.get(), &QSocketNotifier::activated, this, [this, readEnd] {
    const bool ignoreHangUp = handlers_->writing && handlers_->writing();
    bool stop = false;
    char drained[64];
    for (ssize_t n; (n = read(readEnd, drained, sizeof drained)) > 0;) {
      for (ssize_t i = 0; i < n; ++i) stop = stop || !(ignoreHangUp && drained[i] == SIGHUP);
    }
    if (stop) emit received();
  });
  gWakeFd = handlers_->pipe.writeEnd();
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  // Restarted calls keep a signal from failing a port write or a log write.
  action.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < kStopSignals.size(); ++i) {
    sigaction(kStopSignals[i], &action, &handlers_->previous[i]);
  }
}

void StopSignals::IgnoreHangUpWhile(std::function<bool()> writing) {
  handlers_->writing = std::move(writing);
}

StopSignals::~StopSignals() {
  if (!handlers_->notifier) return;
  for (std::size_t i = 0; i < kStopSignals.size(); ++i) {
    sigaction(kStopSignals[i], &handlers_->previous[i], nullptr);
  }
  gWakeFd = -1;
}

}  // namespace qmd
