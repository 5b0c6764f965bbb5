#pragma once
// Where the program lives and what it is called, from the executable's path.

#include <string>
#include <string_view>

namespace qmd {

// The directory of `executablePath` without the trailing separator: cut at the
// last '/', so an executable in "/" gives "". A path without '/' stays whole.
std::string ProgramDirOf(std::string_view executablePath);

// The file name without directory and last extension: the application name
// that captions the framework's boxes.
std::string ApplicationNameOf(std::string_view executablePath);

// The running executable's full path; empty when the system cannot tell.
std::string ExecutablePath();

// ProgramDirOf(ExecutablePath()).
std::string GetProgramDir();

}  // namespace qmd
