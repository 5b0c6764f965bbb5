#pragma once
// Names of the files beside the program (or in the folder named instead).

#include <string>

namespace qmd {

// directory + the system's separator + name, the way every file beside the program is named.
std::string JoinPath(const std::string& directory, const std::string& name);

// Whether two names (UTF-8, relative to the working folder) lead to one file:
// the same file when both exist (a hard link, a symbolic link), else the same
// path once made absolute and its links resolved.
bool NameSameFile(const std::string& a, const std::string& b);

}  // namespace qmd
