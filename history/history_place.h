#pragma once
// Where this user's history lies, and what tells a live update's row from
// one left by an update that was cut off.

#include <cstdint>
#include <string>

namespace qmd::history {

// $XDG_STATE_HOME/qmd318-updater/history.db (by default
// ~/.local/state/qmd318-updater/history.db); on Windows
// %LOCALAPPDATA%\qmd318-updater\history.db. Empty when neither is known.
std::string DefaultHistoryPath();

// The system's boot: a process id or a USB device number means nothing
// across boots. Empty when the system does not say.
std::string CurrentBoot();

std::int64_t CurrentProcessId();

// Whether the process `pid` of this boot still runs.
bool ProcessRuns(std::int64_t pid);

}  // namespace qmd::history
