#pragma once
// A console's Ctrl-C, Ctrl-Break and close, when the dialog was started from
// one: each becomes kStopRequestMessage posted to the dialog, so the stop is
// handled on the dialog's own thread like any other.

#include <windows.h>

namespace qmd {

class ConsoleStopRequests {
 public:
  explicit ConsoleStopRequests(HWND dialog);
  ~ConsoleStopRequests();
  ConsoleStopRequests(const ConsoleStopRequests&) = delete;
  ConsoleStopRequests& operator=(const ConsoleStopRequests&) = delete;
};

}  // namespace qmd
