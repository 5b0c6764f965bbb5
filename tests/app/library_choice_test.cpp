// Which resource library a program starts with, and so the language of its
// caption, status line and box buttons: the user's locale, where a library
// lies, installed or portable copy, the dialog or qmd318 (this system's rules).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

#include "link/resource_library_choice.h"
#include "resources/resource_source.h"
#include "resources/resource_strings.h"
#include "tests/support/scratch_dir.h"

namespace qmd {
namespace {

namespace fs = std::filesystem;

enum class Lies { Nowhere, BesideProgram, InPackage, BesideAndInPackage };
enum class Language { Japanese, English };

struct Row {
  const char* lcAll;
  const char* lcMessages;
  const char* lang;
  Lies lies;
  bool installed;
  LibraryProgram program;
  LibraryOrigin origin;
  Language language;
};

std::ostream& operator<<(std::ostream& out, const Row& row) {
  const auto text = [](const char* value) { return value ? value : "(unset)"; };
  return out << "LC_ALL=" << text(row.lcAll) << " LC_MESSAGES=" << text(row.lcMessages)
             << " LANG=" << text(row.lang) << " lies=" << static_cast<int>(row.lies)
             << (row.installed ? " installed " : " portable ")
             << (row.program == LibraryProgram::Dialog ? "dialog" : "qmd318");
}

constexpr auto kDialog = LibraryProgram::Dialog;
constexpr auto kTerminal = LibraryProgram::Terminal;
constexpr auto kBeside = LibraryOrigin::BesideProgram;
constexpr auto kPackage = LibraryOrigin::PackageFolder;
constexpr auto kLocale = LibraryOrigin::UserLanguage;
constexpr auto kBuiltin = LibraryOrigin::Builtin;
constexpr auto kJa = Language::Japanese;
constexpr auto kEn = Language::English;

// The libraries beside the program and in the package are the English one:
// where one lies, English shows whatever the locale says.
const Row kRows[] = {
    // No library in place: the locale decides for installed copies and qmd318.
    {nullptr, nullptr, "en_US.UTF-8", Lies::Nowhere, true, kDialog, kLocale, kEn},
    {nullptr, nullptr, "en_US.UTF-8", Lies::Nowhere, true, kTerminal, kLocale, kEn},
    {nullptr, nullptr, "en_US.UTF-8", Lies::Nowhere, false, kTerminal, kLocale, kEn},
    {nullptr, nullptr, "de_DE.UTF-8", Lies::Nowhere, true, kDialog, kLocale, kEn},
    // ... a portable dialog keeps to the built-in texts.
    {nullptr, nullptr, "en_US.UTF-8", Lies::Nowhere, false, kDialog, kBuiltin, kJa},
    {nullptr, nullptr, "ja_JP.UTF-8", Lies::Nowhere, true, kDialog, kBuiltin, kJa},
    {nullptr, nullptr, "ja_JP.eucJP", Lies::Nowhere, false, kTerminal, kBuiltin, kJa},
    {nullptr, nullptr, "ja", Lies::Nowhere, true, kTerminal, kBuiltin, kJa},
    // Unset, empty, C and POSIX name no language: the built-in Japanese.
    {nullptr, nullptr, nullptr, Lies::Nowhere, true, kDialog, kBuiltin, kJa},
    {"", "", "", Lies::Nowhere, true, kTerminal, kBuiltin, kJa},
    {nullptr, nullptr, "C", Lies::Nowhere, true, kDialog, kBuiltin, kJa},
    {nullptr, nullptr, "C.UTF-8", Lies::Nowhere, false, kTerminal, kBuiltin, kJa},
    {nullptr, nullptr, "POSIX", Lies::Nowhere, true, kTerminal, kBuiltin, kJa},
    // "jam" and "javanese" are no Japanese.
    {nullptr, nullptr, "jv_ID.UTF-8", Lies::Nowhere, true, kTerminal, kLocale, kEn},
    // LC_ALL before LC_MESSAGES before LANG; an empty one counts as unset.
    {"ja_JP.UTF-8", "en_US.UTF-8", "en_US.UTF-8", Lies::Nowhere, true, kDialog, kBuiltin, kJa},
    {"en_GB.UTF-8", "ja_JP.UTF-8", "ja_JP.UTF-8", Lies::Nowhere, true, kDialog, kLocale, kEn},
    {nullptr, "ja_JP.UTF-8", "en_US.UTF-8", Lies::Nowhere, true, kTerminal, kBuiltin, kJa},
    {nullptr, "en_US.UTF-8", "ja_JP.UTF-8", Lies::Nowhere, true, kTerminal, kLocale, kEn},
    {"", "", "en_US.UTF-8", Lies::Nowhere, true, kTerminal, kLocale, kEn},
    {"C", nullptr, "en_US.UTF-8", Lies::Nowhere, true, kDialog, kBuiltin, kJa},
    // Beside the program: always first, whatever the copy and the locale.
    {nullptr, nullptr, "ja_JP.UTF-8", Lies::BesideProgram, false, kDialog, kBeside, kEn},
    {nullptr, nullptr, "ja_JP.UTF-8", Lies::BesideProgram, true, kDialog, kBeside, kEn},
    {nullptr, nullptr, nullptr, Lies::BesideAndInPackage, true, kTerminal, kBeside, kEn},
    {nullptr, nullptr, "C", Lies::BesideProgram, false, kTerminal, kBeside, kEn},
    // In the package's folder: taken by installed copies only, before the locale.
    {nullptr, nullptr, "ja_JP.UTF-8", Lies::InPackage, true, kDialog, kPackage, kEn},
    {nullptr, nullptr, "ja_JP.UTF-8", Lies::InPackage, true, kTerminal, kPackage, kEn},
    {nullptr, nullptr, "en_US.UTF-8", Lies::InPackage, true, kDialog, kPackage, kEn},
    {nullptr, nullptr, "ja_JP.UTF-8", Lies::InPackage, false, kDialog, kBuiltin, kJa},
    {nullptr, nullptr, "ja_JP.UTF-8", Lies::InPackage, false, kTerminal, kBuiltin, kJa},
    {nullptr, nullptr, "en_US.UTF-8", Lies::InPackage, false, kTerminal, kLocale, kEn},
};

class LibraryChoiceTable : public ::testing::TestWithParam<Row> {};

TEST_P(LibraryChoiceTable, ChoosesTheLibraryAndSoTheLanguage) {
  const Row& row = GetParam();
  const test::ScratchDir scratch("qmd-library-choice");
  const fs::path program = scratch.path() / "bin";
  const fs::path package = scratch.path() / "package";
  const fs::path shipped = scratch.path() / "share" / "english";
  for (const fs::path& folder : {program, package, shipped}) fs::create_directories(folder);
  const fs::path english = QMD_ENGLISH_LIBRARY;
  fs::copy_file(english, shipped / "QMD318UpdateRes.dll");
  if (row.lies == Lies::BesideProgram || row.lies == Lies::BesideAndInPackage) {
    fs::copy_file(english, program / "QMD318UpdateRes.dll");
  }
  if (row.lies == Lies::InPackage || row.lies == Lies::BesideAndInPackage) {
    fs::copy_file(english, package / "QMD318UpdateRes.dll");
  }

  LibraryPlaces places;
  places.programDir = program.string();
  places.installed = row.installed;
  places.packageDir = package.string();
  places.language = UserLanguageFromLocale(row.lcAll, row.lcMessages, row.lang);
  // The platform's rule says whether there is an English library; the test's
  // copy stands in for the installed one.
  if (EnglishLibraryFor(row.program, row.installed, places.programDir)) {
    places.englishLibrary = (shipped / "QMD318UpdateRes.dll").string();
  }
  const LibraryChoice choice = ChooseResourceLibrary(places, LibraryFileExists);
  EXPECT_EQ(choice.origin, row.origin) << DescribeLibraryChoice(choice);
  EXPECT_EQ(choice.path.has_value(), row.origin != LibraryOrigin::Builtin);
  EXPECT_FALSE(choice.why.empty());

  // The texts and the buttons follow the library's own language id.
  ResourceLibrary library;
  if (choice.path) library = LoadUsableResourceLibrary(*choice.path);
  ASSERT_EQ(library.source != nullptr, choice.path.has_value()) << library.problem;
  const ResourceSource& source = library.source ? *library.source : BuiltinResources();
  const auto language = TextLanguage(source);
  ASSERT_TRUE(language.has_value());
  EXPECT_EQ(IsJapaneseLanguage(*language), row.language == Language::Japanese)
      << "LANGID 0x" << std::hex << *language;
  const std::string status = FindString(source, 1000).value_or("");
  ASSERT_FALSE(status.empty());
  const bool asciiOnly =
      std::all_of(status.begin(), status.end(), [](char c) { return (c & 0x80) == 0; });
  EXPECT_EQ(asciiOnly, row.language == Language::English) << status;
}

INSTANTIATE_TEST_SUITE_P(LocalesPlacesAndCopies, LibraryChoiceTable, ::testing::ValuesIn(kRows));

TEST(LibraryChoice, SaysWhereAndWhy) {
  LibraryPlaces places;
  places.programDir = "/opt/qmd";
  places.installed = true;
  places.packageDir = "/home/u/pkg";
  places.englishLibrary = "/usr/share/qmd318-updater/english/QMD318UpdateRes.dll";
  places.language = UserLanguageFromLocale(nullptr, nullptr, "en_US.UTF-8");
  const auto nothing = [](const std::string&) { return false; };
  const auto only = [](std::string wanted) {
    return [wanted](const std::string& path) { return path == wanted; };
  };

  EXPECT_EQ(DescribeLibraryChoice(ChooseResourceLibrary(places, only(*places.englishLibrary))),
            "/usr/share/qmd318-updater/english/QMD318UpdateRes.dll (the English library; "
            "LANG=en_US.UTF-8 is not Japanese)");
  EXPECT_EQ(DescribeLibraryChoice(ChooseResourceLibrary(places, only("/opt/qmd/QMD318UpdateRes.dll"))),
            "/opt/qmd/QMD318UpdateRes.dll (beside the program)");
  EXPECT_EQ(DescribeLibraryChoice(
                ChooseResourceLibrary(places, only("/home/u/pkg/QMD318UpdateRes.dll"))),
            "/home/u/pkg/QMD318UpdateRes.dll (in the update package's folder)");
  // The package lacks its English library: the built-in texts, and why.
  EXPECT_EQ(DescribeLibraryChoice(ChooseResourceLibrary(places, nothing)),
            "built-in Japanese (LANG=en_US.UTF-8 is not Japanese, but the English library "
            "/usr/share/qmd318-updater/english/QMD318UpdateRes.dll is missing)");
  places.language = UserLanguageFromLocale(nullptr, nullptr, nullptr);
  EXPECT_EQ(DescribeLibraryChoice(ChooseResourceLibrary(places, nothing)),
            "built-in Japanese (no library in place; LC_ALL, LC_MESSAGES and LANG are unset)");
  places.englishLibrary.reset();
  EXPECT_EQ(DescribeLibraryChoice(ChooseResourceLibrary(places, nothing)),
            "built-in Japanese (no QMD318UpdateRes.dll beside the program)");
  // No program folder known: nothing is looked for beside "/".
  places.programDir.clear();
  EXPECT_EQ(ChooseResourceLibrary(places, [](const std::string& path) {
              return path == "/QMD318UpdateRes.dll";
            }).origin,
            LibraryOrigin::Builtin);
}

// The language ids the libraries are filed under decide the buttons' words.
TEST(LibraryChoice, LanguageIdsOfTheShippedLibraries) {
  EXPECT_EQ(TextLanguage(BuiltinResources()), std::optional<std::uint16_t>(0x0411));
  const ResourceLibrary english = LoadUsableResourceLibrary(QMD_ENGLISH_LIBRARY);
  ASSERT_NE(english.source, nullptr) << english.problem;
  EXPECT_EQ(TextLanguage(*english.source), std::optional<std::uint16_t>(0x0409));
}

}  // namespace
}  // namespace qmd
