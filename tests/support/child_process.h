#pragma once
// Runs a program for a test: arguments, extra environment, stdin from
// /dev/null, and stdout and stderr gathered (or sent to a file).

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qmd::test {

struct ChildOptions {
  // "NAME=VALUE", replacing any inherited NAME. The locale variables (LANG,
  // LC_ALL, LC_MESSAGES) are not inherited: only those named here are set.
  std::vector<std::string> extraEnv;
  std::string outputFile;             // when set, stdout and stderr go there instead
  bool readerGone = false;            // stdout: a pipe whose reading end is closed before the start
};

class ChildProcess {
 public:
  ChildProcess(const std::vector<std::string>& argv, const ChildOptions& options = {});
  // Kills the child if it still runs.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  bool Running();
  void Signal(int signalNumber);

  // Gathers output until `text` shows in stdout or stderr; false on time-out or exit.
  bool WaitForOutput(std::string_view text, std::chrono::milliseconds timeout);
  // The exit status (128 + signal number when killed), or nothing on time-out.
  std::optional<int> Wait(std::chrono::milliseconds timeout);

  const std::string& out() const { return out_; }
  const std::string& err() const { return err_; }

 private:
  void Gather(int timeoutMs);
  bool Reap(bool block);

  pid_t pid_ = -1;
  int outFd_ = -1;
  int errFd_ = -1;
  std::optional<int> status_;
  std::string out_;
  std::string err_;
};

// Runs to the end (or the time-out, which kills it): exit status and output.
struct ChildResult {
  int status = -1;
  std::string out;
  std::string err;
};
ChildResult RunChild(const std::vector<std::string>& argv, const ChildOptions& options = {},
                     std::chrono::milliseconds timeout = std::chrono::seconds(30));

}  // namespace qmd::test
