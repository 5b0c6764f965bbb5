/*
 * Windows entry point: ignores its arguments and returns RunUpdaterApp's exit status.
 */
#include <windows.h>

#include "app/win32/updater_app.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) { return qmd::RunUpdaterApp(); }
