#pragma once
// What the terminal program needs of the process's console, one file per OS:
// its arguments as UTF-8, a console that shows UTF-8 and the progress bar's
// control sequences, and an answer read without blocking Ctrl-C.

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace qmd::cli {

// Readies the console for UTF-8 text and the bar's sequences; what it changes
// is put back when the program exits. Nothing to do on a POSIX terminal.
void PrepareConsole();

// Whether the argument is the system's own way of asking for help ("/?" on
// Windows), which shows what --help does.
bool IsSystemHelpSwitch(std::string_view argument);

// The program's arguments after its name, as UTF-8.
std::vector<std::string> CommandLineArguments(int argc, char** argv);

// Lines the terminal behind `stream` shows, or 0 when it cannot tell.
int TerminalHeight(std::FILE* stream);

enum class AnswerInput { Byte, Nothing, End };

// Waits up to `waitMs` for a byte of the answer on the terminal `inFd`:
// Byte (stored in `c`), Nothing yet, or End when the input has ended or failed.
AnswerInput ReadAnswerByte(int inFd, int waitMs, char& c);

}  // namespace qmd::cli
