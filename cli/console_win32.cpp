#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>

#include "cli/console.h"
#include "cli/terminal_ui.h"
#include "base/utf16_win32.h"

namespace qmd::cli {
namespace {

struct SavedConsole {
  UINT outputCodePage = 0;
  HANDLE handles[2] = {nullptr, nullptr};
  DWORD modes[2] = {0, 0};
};
SavedConsole gSaved;

void RestoreConsole() {
  if (gSaved.outputCodePage != 0) SetConsoleOutputCP(gSaved.outputCodePage);
  for (int i = 0; i < 2; ++i) {
    if (gSaved.handles[i] != nullptr) SetConsoleMode(gSaved.handles[i], gSaved.modes[i]);
  }
}

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

// An output console that takes the bar's "\r ESC[K" (Windows 10 and later).
bool IsSequenceConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) &&
         (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

// Drops the console's mouse, focus and key-up records, which wake a wait on
// the console without bringing an answer; true when a key press waits.
bool KeyPressWaiting(HANDLE in) {
  for (;;) {
    INPUT_RECORD record{};
    DWORD count = 0;
    if (!PeekConsoleInputW(in, &record, 1, &count) || count == 0) return false;
    if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown) return true;
    if (!ReadConsoleInputW(in, &record, 1, &count)) return false;
  }
}

constexpr std::size_t kConsoleBufferBytes = 64 * 1024;

// The console hands out a typed line one byte at a time once Enter is
// pressed; the rest of the line is read without waiting for new input.
bool gInsideLine = false;

}  // namespace

void PrepareConsole() {
  const HANDLE outputs[2] = {GetStdHandle(STD_OUTPUT_HANDLE), GetStdHandle(STD_ERROR_HANDLE)};
  bool anyConsole = false;
  for (int i = 0; i < 2; ++i) {
    DWORD mode = 0;
    if (!IsConsole(outputs[i]) || !GetConsoleMode(outputs[i], &mode)) continue;
    anyConsole = true;
    if (outputs[i] == gSaved.handles[0]) continue;  // stdout and stderr on one console
    gSaved.handles[i] = outputs[i];
    gSaved.modes[i] = mode;
    SetConsoleMode(outputs[i], mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
  }
  if (anyConsole) {
    const UINT codePage = GetConsoleOutputCP();
    if (codePage != CP_UTF8 && SetConsoleOutputCP(CP_UTF8)) gSaved.outputCodePage = codePage;
  }
  // The C library writes to a console byte by byte, and a console cannot put
  // a character together from pieces of UTF-8: buffer, so that each flush
  // hands over whole lines. Binary, so that the bytes reach the console as
  // they are (some C libraries read text-mode console output in the ANSI code
  // page); the console starts a new line at LF by itself.
  for (std::FILE* stream : {stdout, stderr}) {
    if (IsConsole(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream))))) {
      _setmode(_fileno(stream), _O_BINARY);
      std::setvbuf(stream, nullptr, _IOFBF, kConsoleBufferBytes);
    }
  }
  std::atexit(RestoreConsole);
}

bool IsSystemHelpSwitch(std::string_view argument) { return argument == "/?"; }

std::vector<std::string> CommandLineArguments(int, char**) {
  // The narrow argv is in the ANSI code page; the wide command line has every name.
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> arguments;
  for (int i = 1; wide != nullptr && i < count; ++i) arguments.push_back(Utf8FromUtf16(wide[i]));
  if (wide != nullptr) LocalFree(wide);
  return arguments;
}

TerminalStreams ProcessStreams() {
  TerminalStreams streams;
  streams.inIsTerminal = IsConsole(GetStdHandle(STD_INPUT_HANDLE));
  streams.outIsTerminal = IsSequenceConsole(GetStdHandle(STD_OUTPUT_HANDLE));
  streams.errIsTerminal = IsSequenceConsole(GetStdHandle(STD_ERROR_HANDLE));
  return streams;
}

int TerminalHeight(std::FILE* stream) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  if (handle == INVALID_HANDLE_VALUE || !GetConsoleScreenBufferInfo(handle, &info)) return 0;
  return info.srWindow.Bottom - info.srWindow.Top + 1;
}

AnswerInput ReadAnswerByte(int inFd, int waitMs, char& c) {
  const HANDLE in = reinterpret_cast<HANDLE>(_get_osfhandle(inFd));
  if (in == INVALID_HANDLE_VALUE) return AnswerInput::End;
  const bool console = IsConsole(in);
  if (console && !gInsideLine) {
    if (WaitForSingleObject(in, static_cast<DWORD>(waitMs)) != WAIT_OBJECT_0) {
      return AnswerInput::Nothing;
    }
    if (!KeyPressWaiting(in)) return AnswerInput::Nothing;
  } else if (!console && GetFileType(in) == FILE_TYPE_PIPE) {
    DWORD available = 0;
    if (!PeekNamedPipe(in, nullptr, 0, nullptr, &available, nullptr)) return AnswerInput::End;
    if (available == 0) {
      Sleep(static_cast<DWORD>(waitMs));
      return AnswerInput::Nothing;
    }
  }
  DWORD got = 0;
  if (!ReadFile(in, &c, 1, &got, nullptr)) {
    // Ctrl-C aborts a console read; the watch sees the press next.
    return console && GetLastError() == ERROR_OPERATION_ABORTED ? AnswerInput::Nothing
                                                                 : AnswerInput::End;
  }
  if (got != 1) return console ? AnswerInput::Nothing : AnswerInput::End;
  gInsideLine = console && c != '\n';
  return AnswerInput::Byte;
}

}  // namespace qmd::cli
