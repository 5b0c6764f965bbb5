#pragma once
// Which resource library a program takes its texts, dialog and pictures from.
//
// In this order: QMD318UpdateRes.dll beside the program; for an installed
// copy, which has no folder of its own, the one in the update package's
// folder; else, where the platform ships an English library for the program,
// the user's language decides: Japanese, or no language set (C, POSIX), keeps
// the built-in Japanese resources, any other takes the English library.

#include <functional>
#include <optional>
#include <string>

namespace qmd {

enum class LibraryProgram { Dialog, Terminal };

enum class LibraryOrigin {
  BesideProgram,
  PackageFolder,
  UserLanguage,  // the English library shipped with the program
  Builtin,
};

struct UserLanguage {
  bool japanese = true;
  std::string setting;  // where it comes from, as a person reads it: "LANG=en_US.UTF-8"
};

struct LibraryPlaces {
  std::string programDir;                     // empty: unknown
  bool installed = false;                     // see IsInstalledCopy
  std::optional<std::string> packageDir;      // the folder of the control file in use
  std::optional<std::string> englishLibrary;  // none: the language plays no part
  UserLanguage language;
};

struct LibraryChoice {
  std::optional<std::string> path;  // none: the built-in resources
  LibraryOrigin origin = LibraryOrigin::Builtin;
  std::string why;
};

using FileExists = std::function<bool(const std::string& path)>;

LibraryChoice ChooseResourceLibrary(const LibraryPlaces& places, const FileExists& exists);

// The choice for people: "PATH (why)" or "built-in Japanese (why)".
std::string DescribeLibraryChoice(const LibraryChoice& choice);

// A library that was chosen but does not read: the built-in resources serve.
LibraryChoice BuiltinInstead(const LibraryChoice& chosen, const std::string& problem);

// The user's language from the POSIX locale variables, the first one set
// (and not empty) counting: LC_ALL, LC_MESSAGES, LANG. Null stands for unset.
UserLanguage UserLanguageFromLocale(const char* lcAll, const char* lcMessages, const char* lang);

// The platform's part (one file per system).

// The running user's language.
UserLanguage CurrentUserLanguage();

// The English library the platform ships for `program`, or none where the
// program keeps to the library beside it and the built-in resources.
std::optional<std::string> EnglishLibraryFor(LibraryProgram program, bool installed,
                                             const std::string& programDir);

// Whether something lies at `path` (a broken link counts as nothing).
bool LibraryFileExists(const std::string& path);

// The places for the running program: its own folder, whether it is installed,
// the user's language and the platform's English library.
LibraryPlaces CurrentLibraryPlaces(LibraryProgram program, std::optional<std::string> packageDir);

}  // namespace qmd
