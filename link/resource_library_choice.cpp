/*
 * Decides which resource library supplies the program's texts, or whether the built-in Japanese
 * texts stay. ChooseResourceLibrary checks, in order, a library beside the program, then one in
 * the package folder for an installed copy, then the English library, which it takes only when the
 * user's language is not Japanese. Each result carries a reason text that DescribeLibraryChoice
 * prints. UserLanguageFromLocale reads the locale variables, and CurrentLibraryPlaces gathers
 * everything the choice needs.
 */
#include "link/resource_library_choice.h"

#include <string_view>
#include <utility>

#include "base/executable_path.h"

namespace qmd {
namespace {

constexpr const char* kLibraryName = "QMD318UpdateRes.dll";

std::string InFolder(const std::string& folder, std::string_view name) {
  const std::string_view separators = PathSeparators();
  // A folder already ending in a separator gets none added; an empty folder gets the first
  // separator put before the name.
  if (!folder.empty() && separators.find(folder.back()) != std::string_view::npos) {
    return folder + std::string(name);
  }
  return folder + separators.front() + std::string(name);
}

// "C", "POSIX" and "C.UTF-8" name no language: the texts stay as built.
bool NamesNoLanguage(std::string_view locale) {
  return locale == "C" || locale == "POSIX" || locale.starts_with("C.");
}

// "ja", "ja_JP", "ja_JP.UTF-8", "ja_JP.eucJP@...": the language before the territory.
bool NamesJapanese(std::string_view locale) {
  // find_first_of gives npos when none of _ . @ appear, and substr then takes the whole string, so
  // a plain "ja" matches.
  const std::string_view language = locale.substr(0, locale.find_first_of("_.@"));
  return language == "ja";
}

}  // namespace

LibraryChoice ChooseResourceLibrary(const LibraryPlaces& places, const FileExists& exists) {
  if (!places.programDir.empty()) {
    const std::string beside = InFolder(places.programDir, kLibraryName);
    if (exists(beside)) return {beside, LibraryOrigin::BesideProgram, "beside the program"};
  }
  if (places.installed && places.packageDir && !places.packageDir->empty()) {
    const std::string inPackage = InFolder(*places.packageDir, kLibraryName);
    if (exists(inPackage)) {
      return {inPackage, LibraryOrigin::PackageFolder, "in the update package's folder"};
    }
  }
  // With no English library known, a missing beside-program library means built-in texts whatever
  // the language.
  if (!places.englishLibrary) {
    return {std::nullopt, LibraryOrigin::Builtin,
            std::string("no ") + kLibraryName + " beside the program"};
  }
  if (places.language.japanese) {
    return {std::nullopt, LibraryOrigin::Builtin,
            "no library in place; " + places.language.setting};
  }
  if (!exists(*places.englishLibrary)) {
    return {std::nullopt, LibraryOrigin::Builtin,
            places.language.setting + ", but the English library " + *places.englishLibrary +
                " is missing"};
  }
  return {places.englishLibrary, LibraryOrigin::UserLanguage,
          "the English library; " + places.language.setting};
}

std::string DescribeLibraryChoice(const LibraryChoice& choice) {
  return (choice.path ? *choice.path : std::string("built-in Japanese")) + " (" + choice.why + ")";
}

LibraryChoice BuiltinInstead(const LibraryChoice& chosen, const std::string& problem) {
  return {std::nullopt, LibraryOrigin::Builtin,
          (chosen.path ? *chosen.path : std::string()) + ": " + problem};
}

UserLanguage UserLanguageFromLocale(const char* lcAll, const char* lcMessages, const char* lang) {
  const std::pair<const char*, const char*> variables[] = {
      {"LC_ALL", lcAll}, {"LC_MESSAGES", lcMessages}, {"LANG", lang}};
  // The first non-empty variable decides, following the POSIX precedence of LC_ALL over
  // LC_MESSAGES over LANG; for example, LC_ALL unset and LANG=de_DE.UTF-8 gives not Japanese.
  for (const auto& [name, value] : variables) {
    if (value == nullptr || *value == '\0') continue;
    const std::string setting = std::string(name) + "=" + value;
    if (NamesNoLanguage(value)) return {true, setting + " names no language"};
    if (NamesJapanese(value)) return {true, setting + " is Japanese"};
    return {false, setting + " is not Japanese"};
  }
  // No setting at all counts like the C locale, so the built-in texts stay.
  return {true, "LC_ALL, LC_MESSAGES and LANG are unset"};
}

LibraryPlaces CurrentLibraryPlaces(LibraryProgram program, std::optional<std::string> packageDir) {
  LibraryPlaces places;
  places.programDir = GetProgramDir();
  // An empty program folder is never treated as installed, so the package folder is then not
  // tried.
  places.installed = !places.programDir.empty() && IsInstalledCopy(places.programDir);
  places.packageDir = std::move(packageDir);
  places.englishLibrary = EnglishLibraryFor(program, places.installed, places.programDir);
  places.language = CurrentUserLanguage();
  return places;
}

}  // namespace qmd
