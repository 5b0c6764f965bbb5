#include <windows.h>

#include <atomic>

#include "cli/interrupt_signals.h"
#include "cli/interrupt_watch.h"

namespace qmd::cli {
namespace {

// The system calls the handler on a thread of its own.
std::atomic<int> gInterrupts{0};
std::atomic<bool> gTerminate{false};
std::atomic<int> gExitCode{kExitStopped};

// The system ends the process once the handler of a closing console returns
// (and after about 5 s in any case); waiting here lets the update stop at its
// next write and write its log first. The process's normal exit ends the wait.
constexpr DWORD kClosingGraceMs = 4500;

BOOL WINAPI OnConsoleEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT: {
      int seen = gInterrupts.load();
      while (seen < 2 && !gInterrupts.compare_exchange_weak(seen, seen + 1)) {
      }
      return TRUE;
    }
    case CTRL_BREAK_EVENT:
      gTerminate = true;
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      gTerminate = true;
      Sleep(kClosingGraceMs);
      return TRUE;
    default:
      return FALSE;
  }
}

// Before the port is held nothing has reached the logger: every event ends
// the program at once.
BOOL WINAPI OnEarlyConsoleEvent(DWORD) {
  ExitProcess(static_cast<UINT>(gExitCode.load()));
}

}  // namespace

// No SIGPIPE here: a write to a closed pipe fails and nothing more.
void IgnoreBrokenPipe() {}

void InstallExitHandlers(int exitCode) {
  gExitCode = exitCode;
  SetConsoleCtrlHandler(OnEarlyConsoleEvent, TRUE);
}

void InstallInterruptHandlers() {
  gInterrupts = 0;
  gTerminate = false;
  // The handler added last runs first; the early one goes so it cannot end
  // the program once the port is held.
  SetConsoleCtrlHandler(OnEarlyConsoleEvent, FALSE);
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

void RestoreInterruptHandlers() {
  SetConsoleCtrlHandler(OnEarlyConsoleEvent, FALSE);
  SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
}

int CaughtInterrupts() { return gInterrupts.load(); }

bool CaughtTermination() { return gTerminate.load(); }

}  // namespace qmd::cli
