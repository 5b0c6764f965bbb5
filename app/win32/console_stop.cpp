#include "app/win32/console_stop.h"

#include <atomic>

#include "app/win32/updater_dialog.h"

namespace qmd {
namespace {

std::atomic<HWND> stopTarget{nullptr};

// Runs on a thread of the system's.
BOOL WINAPI OnConsoleEvent(DWORD event) {
  const HWND dialog = stopTarget.load();
  if (!dialog) return FALSE;
  PostMessageW(dialog, kStopRequestMessage, 0, 0);
  if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
    // The process ends when this returns: give the update the few seconds
    // the system allows to stop and write its log.
    for (int i = 0; i < 45 && stopTarget.load(); ++i) Sleep(100);
  }
  return TRUE;
}

}  // namespace

ConsoleStopRequests::ConsoleStopRequests(HWND dialog) {
  stopTarget.store(dialog);
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

ConsoleStopRequests::~ConsoleStopRequests() {
  SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
  stopTarget.store(nullptr);
}

}  // namespace qmd
