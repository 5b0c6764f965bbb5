#pragma once
// The operating system's half of InterruptWatch: catching Ctrl-C and the
// requests to end the program (SIGTERM; on Windows Ctrl-Break and the
// console closing). One set of handlers per process.

namespace qmd::cli {

// Installs the handlers and starts counting from zero.
void InstallInterruptHandlers();
// Puts back what was there before InstallInterruptHandlers.
void RestoreInterruptHandlers();
// Ctrl-C presses since the install, counted up to 2.
int CaughtInterrupts();
// Whether an end of the program was asked for since the install.
bool CaughtTermination();

}  // namespace qmd::cli
