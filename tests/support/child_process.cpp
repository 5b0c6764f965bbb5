/*
 * Starts a program as a child through posix_spawn, with stdin from /dev/null, an environment
 * without the machine's locale variables, and default signal handling. Its stdout and stderr go
 * either into one file or through two pipes that the parent reads by polling. Gather reads
 * whatever is ready within a timeout and closes a pipe at end of file. Reap records the exit
 * status once. WaitForOutput and Wait repeat Gather in 50 ms steps until text appears or the child
 * has exited and both pipes are closed, and the destructor kills and reaps a child still running.
 */
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

extern char** environ;

namespace qmd::test {
namespace {

// The machine's language is not the test's: a child speaks as no language
// is set unless the test says otherwise.
bool IsLocaleVariable(std::string_view name) {
  return name == "LANG" || name == "LC_ALL" || name == "LC_MESSAGES" || name == "LANGUAGE";
}

// Keeps each inherited entry except locale variables and any whose name an extra entry also sets,
// then appends every extra entry. Example: inherited PATH=/bin and LANG=ja_JP.UTF-8 with extra
// LANG=C gives PATH=/bin and LANG=C.
std::vector<std::string> MergedEnvironment(const std::vector<std::string>& extra) {
  std::vector<std::string> merged;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view inherited = *entry;
    const std::string_view name = inherited.substr(0, inherited.find('='));
    bool replaced = IsLocaleVariable(name);
    for (const std::string& e : extra) {
      if (std::string_view(e).substr(0, e.find('=')) == name) replaced = true;
    }
    if (!replaced) merged.emplace_back(inherited);
  }
  merged.insert(merged.end(), extra.begin(), extra.end());
  return merged;
}

// The pointers point into `strings`, which must outlive them and must not grow. The trailing null
// ends the array as posix_spawn expects.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const ChildOptions& options) {
  // A mutable copy, since Pointers needs non-const char* into it.
  std::vector<std::string> args = argv;
  std::vector<std::string> env = MergedEnvironment(options.extraEnv);
  std::vector<char*> argp = Pointers(args);
  std::vector<char*> envp = Pointers(env);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  int outPipe[2] = {-1, -1};
  int errPipe[2] = {-1, -1};
  if (!options.outputFile.empty()) {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, options.outputFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // stderr joins stdout in the file, so no pipes are made and out() and err() stay empty.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  } else if (pipe2(outPipe, O_CLOEXEC) == 0 && pipe2(errPipe, O_CLOEXEC) == 0) {
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
    // Closed before the child starts, so that its very first write finds no reader.
    if (options.readerGone) {
      close(outPipe[0]);
      outPipe[0] = -1;
    }
  }
  // The child starts with default signal dispositions, whatever the test runner set.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGTERM);
  sigaddset(&defaults, SIGHUP);
  sigaddset(&defaults, SIGPIPE);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  // On failure pid_ becomes -1, and the block below closes the read ends, so every other method
  // treats the child as never started.
  if (posix_spawn(&pid_, args[0].c_str(), &actions, &attributes, argp.data(), envp.data()) != 0) {
    pid_ = -1;
  }
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  // The parent drops its copies of the write ends. Without this the read ends would never reach
  // end of file after the child exits.
  for (int fd : {outPipe[1], errPipe[1]}) {
    if (fd >= 0) close(fd);
  }
  outFd_ = outPipe[0];
  errFd_ = errPipe[0];
  if (pid_ <= 0) {
    for (int fd : {outFd_, errFd_}) {
      if (fd >= 0) close(fd);
    }
    outFd_ = errFd_ = -1;
  }
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0 && !status_) {
    kill(pid_, SIGKILL);
    Reap(true);
  }
  for (int fd : {outFd_, errFd_}) {
    if (fd >= 0) close(fd);
  }
}

bool ChildProcess::Running() {
  if (pid_ <= 0) return false;
  Reap(false);
  return !status_;
}

void ChildProcess::Signal(int signalNumber) {
  if (Running()) kill(pid_, signalNumber);
}

void ChildProcess::Gather(int timeoutMs) {
  pollfd fds[2] = {{outFd_, POLLIN, 0}, {errFd_, POLLIN, 0}};
  if (outFd_ < 0 && errFd_ < 0) {
    poll(nullptr, 0, timeoutMs);
    return;
  }
  if (poll(fds, 2, timeoutMs) <= 0) return;
  char buffer[4096];
  for (int i = 0; i < 2; ++i) {
    // POLLHUP counts too, so a pipe whose writer has gone is read once, returns 0 and is closed.
    if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP)) == 0) continue;
    const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
    if (n > 0) {
      (i == 0 ? out_ : err_).append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      close(fds[i].fd);
      (i == 0 ? outFd_ : errFd_) = -1;
    }
  }
}

bool ChildProcess::Reap(bool block) {
  if (status_) return true;
  int raw = 0;
  const pid_t done = waitpid(pid_, &raw, block ? 0 : WNOHANG);
  if (done != pid_) return false;
  // Example: exit(3) gives 3, and death by SIGKILL (9) gives 137.
  status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  return true;
}

bool ChildProcess::WaitForOutput(std::string_view text, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (out_.find(text) == std::string::npos && err_.find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    // No more output can come once the child has exited and both pipes are drained.
    if (!Running() && outFd_ < 0 && errFd_ < 0) return false;
    Gather(50);
  }
  return true;
}

std::optional<int> ChildProcess::Wait(std::chrono::milliseconds timeout) {
  if (pid_ <= 0) return std::nullopt;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // Exit alone is not enough: both pipes must also reach end of file, so output written just
  // before exit is still gathered.
  while (!Reap(false) || outFd_ >= 0 || errFd_ >= 0) {
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    Gather(50);
  }
  return status_;
}

ChildResult RunChild(const std::vector<std::string>& argv, const ChildOptions& options,
                     std::chrono::milliseconds timeout) {
  ChildProcess child(argv, options);
  ChildResult result;
  // On timeout the status keeps ChildResult's default, and the child is killed when `child` goes
  // out of scope.
  if (const std::optional<int> status = child.Wait(timeout)) result.status = *status;
  result.out = child.out();
  result.err = child.err();
  return result;
}

}  // namespace qmd::test
