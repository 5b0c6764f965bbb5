#pragma once
// The resource library the dialog starts with: QMD318UpdateRes.dll beside the
// executable, or one the platform's rules choose (link/resource_library_choice.h),
// read as data. Both dialogs start the same way.

#include <memory>
#include <string>

#include "link/resource_library_choice.h"
#include "resources/resource_source.h"

namespace qmd {

// The library beside `executablePath`, or null when there is none (or the
// path is unknown). A file there that is no resource library is noted on
// standard error, and the built-in resources serve.
std::unique_ptr<ResourceSource> LoadLibraryBeside(const std::string& executablePath);

struct ChosenLibrary {
  std::unique_ptr<ResourceSource> source;  // null: the built-in resources
  LibraryChoice choice;                    // what serves, and why
};

// Reads the library `choice` names. One that does not read is noted on
// standard error, and the choice becomes the built-in resources.
ChosenLibrary LoadChosenLibrary(LibraryChoice choice);

// Whether the active resources hold a readable dialog 102. Without it there is
// no window to show: the program ends; a library without it is noted on
// standard error.
bool ActiveResourcesHaveDialog(bool fromLibrary);

}  // namespace qmd
