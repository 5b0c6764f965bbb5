#pragma once
// Start-up of qmd318-updater.exe: QMD318UpdateRes.dll beside the executable,
// read as data, becomes the active resource source; the dialog of template
// 102 runs once; then the program ends.

namespace qmd {

// The process's exit status: 0 whichever way the dialog ended, also when
// there is no dialog 102 to show.
int RunUpdaterApp();

}  // namespace qmd
