/*
 * Reads a typed answer one byte at a time. ReadAnswerByte waits at most kAnswerPollMs per call, so
 * the loop can check the interrupt watch between bytes; IsYes then judges the finished line.
 */
#include "cli/answer_line.h"

#include "cli/console.h"

namespace qmd::cli {
namespace {

// How often a waiting question looks at the Ctrl-C count.
constexpr int kAnswerPollMs = 200;

}  // namespace

bool IsYes(std::string_view answer) {
  while (!answer.empty() && (answer.back() == ' ' || answer.back() == '\r')) answer.remove_suffix(1);
  while (!answer.empty() && answer.front() == ' ') answer.remove_prefix(1);
  return answer == "y" || answer == "Y" || answer == "yes" || answer == "Yes" || answer == "YES" ||
         answer == "はい";
}

// Only Ctrl-Cs counted after the question began end the wait, so an earlier interrupt does not
// cancel it. A Nothing result is a quiet poll interval, and the loop simply tries again.
bool ReadAnswerLine(int fd, const InterruptWatch* watch, std::string& line) {
  const int interruptsBefore = watch != nullptr ? watch->Interrupts() : 0;
  for (;;) {
    if (watch != nullptr && (watch->StopRequested() || watch->Interrupts() > interruptsBefore)) {
      return false;
    }
    char c = 0;
    const AnswerInput input = ReadAnswerByte(fd, kAnswerPollMs, c);
    if (input == AnswerInput::Nothing) continue;
    if (input == AnswerInput::End || c == '\n') return true;
    line.push_back(c);
  }
}

}  // namespace qmd::cli
