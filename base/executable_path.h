#pragma once
// Where the program lives and what it is called, from the executable's path:
// every front end reads its control file, firmware and resource library from
// the executable's folder, and the framework's boxes are captioned with its name.

#include <string>
#include <string_view>

namespace qmd {

// The running executable's full path (UTF-8); empty when the system cannot tell.
std::string ExecutablePath();

// The characters that end a folder name in this system's paths.
std::string_view PathSeparators();

// The directory of `executablePath` without the trailing separator: cut at the
// last separator, so an executable in "/" gives "" and one in "C:\" gives
// "C:". A path without separator stays whole.
std::string ProgramDirOf(std::string_view executablePath);

// The file name without directory and last extension: the application name
// that captions the framework's boxes.
std::string ApplicationNameOf(std::string_view executablePath);

// ProgramDirOf(ExecutablePath()); empty when the path is unknown.
std::string GetProgramDir();

// Whether the executable in `executableDir` is an installed copy: one in a
// system folder, with no update package of its own beside it. On Linux that
// is the binary folder of the prefix the programs were built for; a Windows
// copy lies wherever its zip was unpacked and is always portable.
bool IsInstalledCopy(std::string_view executableDir);

}  // namespace qmd
