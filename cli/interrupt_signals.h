#pragma once
// The operating system's half of InterruptWatch: catching Ctrl-C and the
// requests to end the program (SIGTERM and SIGHUP; on Windows Ctrl-Break and
// the console closing). One set of handlers per process.

namespace qmd::cli {

// Until InstallInterruptHandlers: those signals end the process with `exitCode`.
void InstallExitHandlers(int exitCode);
// Installs the counting handlers and starts counting from zero.
void InstallInterruptHandlers();
// Puts back what was there before the first of the two installs.
void RestoreInterruptHandlers();
// Ctrl-C presses since the install, counted up to 2.
int CaughtInterrupts();
// Whether an end of the program was asked for since the install.
bool CaughtTermination();

}  // namespace qmd::cli
