#pragma once
// The resource library a vendor puts beside the updater: QMD318UpdateRes.dll
// in the executable's folder, read as data. Both dialogs start the same way.

#include <memory>
#include <string>

#include "resources/resource_source.h"

namespace qmd {

// The library beside `executablePath`, or null when there is none (or the
// path is unknown). A file there that is no resource library is noted on
// standard error, and the built-in resources serve.
std::unique_ptr<ResourceSource> LoadLibraryBeside(const std::string& executablePath);

// Whether the active resources hold a readable dialog 102. Without it there is
// no window to show: the program ends; a library without it is noted on
// standard error.
bool ActiveResourcesHaveDialog(bool fromLibrary);

}  // namespace qmd
