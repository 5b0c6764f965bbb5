#pragma once
// The terminal program's resource library, for the catalogue texts it prints:
// chosen as link/resource_library_choice.h says, for the update package in
// `packageDir`, and made the active source.

#include <string>

#include "link/resource_library_choice.h"

namespace qmd::cli {

// What serves and why; a chosen library that does not read is noted on
// standard error and the built-in resources serve.
LibraryChoice UseResourceLibrary(const std::string& packageDir);

// "resource library: PATH (why)", a line for --version and the ports listing.
std::string ResourceLibraryLine(const LibraryChoice& choice);

}  // namespace qmd::cli
