#include "cli/answer_line.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace qmd::cli {
namespace {

// How often a waiting question looks at the Ctrl-C count.
constexpr int kAnswerPollMs = 200;

}  // namespace

bool IsYes(std::string_view answer) {
  while (!answer.empty() && (answer.back() == ' ' || answer.back() == '\r')) answer.remove_suffix(1);
  while (!answer.empty() && answer.front() == ' ') answer.remove_prefix(1);
  return answer == "y" || answer == "Y" || answer == "yes" || answer == "Yes" || answer == "YES";
}

bool ReadAnswerLine(int fd, const InterruptWatch* watch, std::string& line) {
  const int interruptsBefore = watch != nullptr ? watch->Interrupts() : 0;
  for (;;) {
    if (watch != nullptr && (watch->StopRequested() || watch->Interrupts() > interruptsBefore)) {
      return false;
    }
    pollfd input{fd, POLLIN, 0};
    const int ready = poll(&input, 1, kAnswerPollMs);
    if (ready < 0 && errno != EINTR) return true;
    if (ready <= 0) continue;
    char c = 0;
    const ssize_t got = read(fd, &c, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0 || c == '\n') return true;
    line.push_back(c);
  }
}

}  // namespace qmd::cli
