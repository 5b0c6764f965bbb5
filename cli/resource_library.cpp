/*
 * Picks the terminal program's resource library from the current places for the package folder,
 * loads it, and makes it the active source. A chosen file that does not load is reported on
 * stderr, and the choice turns into the built-in resources, with the problem as the reason.
 */
#include "cli/resource_library.h"

#include <cstdio>

#include "base/printable_text.h"
#include "resources/resource_source.h"

namespace qmd::cli {

LibraryChoice UseResourceLibrary(const std::string& packageDir) {
  LibraryChoice choice = ChooseResourceLibrary(
      CurrentLibraryPlaces(LibraryProgram::Terminal, packageDir), LibraryFileExists);
  if (!choice.path) return choice;
  ResourceLibrary library = LoadUsableResourceLibrary(*choice.path);
  if (!library.source) {
    // An empty problem is given words, so the notice and the reason always say something.
    if (library.problem.empty()) library.problem = "not there";
    std::fprintf(stderr, "qmd318: %s: %s; using the built-in resources\n",
                 PrintableText(*choice.path).c_str(), PrintableText(library.problem).c_str());
    return BuiltinInstead(choice, library.problem);
  }
  SetActiveResources(std::move(library.source));
  return choice;
}

std::string ResourceLibraryLine(const LibraryChoice& choice) {
  return "resource library: " + DescribeLibraryChoice(choice) + "\n";
}

}  // namespace qmd::cli
