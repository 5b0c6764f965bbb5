/*
 * POSIX versions of the console helpers. The console needs no preparation, arguments come from
 * argv as they are, and terminal checks use isatty and TIOCGWINSZ. An answer byte is read by poll
 * and then read, so no wait outlasts waitMs.
 */
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include "cli/console.h"
#include "cli/terminal_ui.h"

namespace qmd::cli {

void PrepareConsole() {}

// "/?" is a path here.
bool IsSystemHelpSwitch(std::string_view) { return false; }

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  // Skips argv[0] when argc is positive; with argc 0 the range is empty.
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

TerminalStreams ProcessStreams() {
  TerminalStreams streams;
  streams.inIsTerminal = isatty(STDIN_FILENO) == 1;
  streams.outIsTerminal = isatty(STDOUT_FILENO) == 1;
  streams.errIsTerminal = isatty(STDERR_FILENO) == 1;
  return streams;
}

int TerminalHeight(std::FILE* stream) {
  winsize size{};
  return ioctl(fileno(stream), TIOCGWINSZ, &size) == 0 ? size.ws_row : 0;
}

AnswerInput ReadAnswerByte(int inFd, int waitMs, char& c) {
  pollfd input{inFd, POLLIN, 0};
  const int ready = poll(&input, 1, waitMs);
  // A signal such as Ctrl-C interrupting poll or read counts as Nothing, not End; any other error
  // ends the input.
  if (ready < 0) return errno == EINTR ? AnswerInput::Nothing : AnswerInput::End;
  if (ready == 0) return AnswerInput::Nothing;
  const ssize_t got = read(inFd, &c, 1);
  if (got < 0 && errno == EINTR) return AnswerInput::Nothing;
  return got == 1 ? AnswerInput::Byte : AnswerInput::End;
}

}  // namespace qmd::cli
