// Resource libraries beside the program: a Windows resource DLL is read as
// data and replaces the built-in source as a whole; anything else is not a
// library, and no code from the file ever runs.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "resources/catalogue.h"
#include "resources/dialog_template.h"
#include "resources/resource_image_files.h"
#include "resources/resource_source.h"
#include "resources/resource_strings.h"
#include "scoped_env.h"
#include "scratch_dir.h"

namespace qmd {
namespace {

namespace fs = std::filesystem;

// Each test library sits in its own subdirectory of QMD_TEST_DLL_DIR under the fixed library file
// name.
std::string TestDll(const std::string& name) {
  return std::string(QMD_TEST_DLL_DIR) + "/" + name + "/" + kResourceLibraryName;
}

// Turns file contents into bytes, so they compare directly with the vectors the file loaders
// return.
std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

class ResourceLibraryTest : public ::testing::Test {
 protected:
  // Resets to the built-in source, so the next test does not see a library activated here.
  void TearDown() override { SetActiveResources(nullptr); }

  // Loads `path` and makes it the active source.
  void Activate(const std::string& path) {
    ResourceLibrary library = LoadResourceLibrary(path);
    ASSERT_NE(library.source, nullptr) << library.problem;
    // A successful load leaves the problem text empty.
    EXPECT_EQ(library.problem, "");
    // The active source takes ownership of the loaded library.
    SetActiveResources(std::move(library.source));
  }
};

TEST_F(ResourceLibraryTest, OtherLibraryReplacesTextsLayoutIconAndBitmap) {
  Activate(TestDll("other"));
  // Texts 1000-1014 follow one pattern. 1015 and 1016 are checked separately because one has a
  // second line and the other a non-ASCII letter.
  for (std::uint16_t number = 1000; number <= 1014; ++number) {
    EXPECT_EQ(LoadText(number), "Other " + std::to_string(number));
  }
  EXPECT_EQ(LoadText(msg::kConfirmQuit), "Other 1015\nsecond line");
  EXPECT_EQ(LoadText(msg::kUpdateAgain), "Other 1016 é");

  const auto dialog = LoadDialogTemplate(ActiveResources(), kDialogLayoutId);
  ASSERT_TRUE(dialog.has_value());
  EXPECT_EQ(dialog->cx, 180);
  EXPECT_EQ(dialog->cy, 120);
  EXPECT_EQ(dialog->title, "Other caption");
  EXPECT_EQ(dialog->typeface, "Other Sans");
  EXPECT_EQ(dialog->pointSize, 10);
  EXPECT_EQ(dialog->weight, 700);
  EXPECT_TRUE(dialog->italic);
  // Unlike the built-in dialog, this one has a system menu.
  EXPECT_NE(dialog->style & win::kWsSysMenu, 0u);
  ASSERT_EQ(dialog->items.size(), 8u);
  EXPECT_EQ(dialog->items[0].text.name, "Go");
  // Masking with the type mask separates the button type from the other style bits.
  EXPECT_EQ(dialog->items[0].style & win::kBsTypeMask, win::kBsDefPushButton);
  // A numeric text refers to a picture. This library's bitmap is number 130, which is loaded
  // below.
  EXPECT_EQ(dialog->items[5].text.number, 130);
  EXPECT_EQ(KindOf(dialog->items[7]), ControlKind::Other);  // an edit field

  // The icon and bitmap files come back byte for byte (the .ico differs only
  // in the image's offset, which is the same for one image).
  EXPECT_EQ(LoadIconFile(ActiveResources(), kAppIconId),
            Bytes(test::ReadFile(QMD_OTHER_ICON)));
  EXPECT_EQ(LoadBitmapFile(ActiveResources(), 130), Bytes(test::ReadFile(QMD_OTHER_BITMAP)));
  // The library has no bitmap 129, and the loader does not fall back to the built-in one.
  EXPECT_TRUE(LoadBitmapFile(ActiveResources(), kMakerBitmapId).empty());
}

TEST_F(ResourceLibraryTest, LibraryWithSomeTextsLeavesTheOthersEmpty) {
  Activate(TestDll("partial"));
  EXPECT_EQ(LoadText(msg::kPressUpdate), "ライブラリの案内文\n二行目");
  EXPECT_EQ(LoadText(msg::kUpdateSucceeded), "Library: done");
  for (std::uint16_t number = 1000; number <= 1016; ++number) {
    if (number == msg::kPressUpdate || number == msg::kUpdateSucceeded) continue;
    SCOPED_TRACE(number);
    // A text missing from the library stays empty instead of falling back to the built-in one.
    EXPECT_EQ(LoadText(number), "") << "no fallback to the built-in texts";
  }
  EXPECT_TRUE(LoadIconFile(ActiveResources(), kAppIconId).empty());
  EXPECT_TRUE(LoadBitmapFile(ActiveResources(), kMakerBitmapId).empty());

  // Clearing the active source brings the built-in texts back.
  SetActiveResources(nullptr);
  EXPECT_EQ(LoadText(msg::kPleaseWait), "しばらくお待ちください。");
}

// A library without the dialog or the icon is still accepted; only the resources it holds are
// found.
TEST_F(ResourceLibraryTest, LibrariesWithoutDialogAreStillLibraries) {
  Activate(TestDll("no_dialog"));
  EXPECT_FALSE(LoadDialogTemplate(ActiveResources(), kDialogLayoutId).has_value());
  EXPECT_EQ(LoadText(msg::kPressUpdate), "no dialog here");
  EXPECT_FALSE(LoadIconFile(ActiveResources(), kAppIconId).empty());

  Activate(TestDll("strings_only"));
  EXPECT_FALSE(LoadDialogTemplate(ActiveResources(), kDialogLayoutId).has_value());
  EXPECT_TRUE(LoadIconFile(ActiveResources(), kAppIconId).empty());
  EXPECT_EQ(LoadText(msg::kUpdateAgain), "strings only");
  EXPECT_EQ(LoadText(msg::kPressUpdate), "");
}

TEST_F(ResourceLibraryTest, OldStyleDialogTemplatesRead) {
  Activate(TestDll("classic"));
  const auto dialog = LoadDialogTemplate(ActiveResources(), kDialogLayoutId);
  ASSERT_TRUE(dialog.has_value());
  // An old-style template decodes with extended false. Its rectangle, title, font and control
  // kinds still read as in the extended form.
  EXPECT_FALSE(dialog->extended);
  EXPECT_EQ((std::vector<int>{dialog->x, dialog->y, dialog->cx, dialog->cy}),
            (std::vector<int>{10, 20, 150, 60}));
  EXPECT_EQ(dialog->title, "Classic");
  EXPECT_TRUE(dialog->hasFont);
  EXPECT_EQ(dialog->typeface, "MS Shell Dlg");
  EXPECT_EQ(dialog->pointSize, 8);
  ASSERT_EQ(dialog->items.size(), 3u);
  EXPECT_EQ(dialog->items[0].id, 1);
  EXPECT_EQ(dialog->items[0].text.name, "OK");
  EXPECT_EQ(KindOf(dialog->items[0]), ControlKind::Button);
  EXPECT_EQ(dialog->items[1].id, -1);
  EXPECT_EQ(KindOf(dialog->items[1]), ControlKind::Static);
  EXPECT_EQ(dialog->items[2].id, 1001);
  EXPECT_EQ(KindOf(dialog->items[2]), ControlKind::ProgressBar);
  // The smooth progress-bar bit survives decoding.
  EXPECT_EQ(dialog->items[2].style & win::kPbsSmooth, win::kPbsSmooth);
  EXPECT_EQ((std::vector<int>{dialog->items[2].x, dialog->items[2].y, dialog->items[2].cx,
                              dialog->items[2].cy}),
            (std::vector<int>{5, 20, 140, 10}));
}

TEST_F(ResourceLibraryTest, EnglishLibraryHasEveryResource) {
  Activate(QMD_ENGLISH_LIBRARY);
  for (std::uint16_t number = 1000; number <= 1016; ++number) {
    SCOPED_TRACE(number);
    const std::string text = LoadText(number);
    EXPECT_FALSE(text.empty());
    // With a signed char, every byte of a UTF-8 multibyte sequence is negative and fails this
    // check; NUL fails it too.
    EXPECT_TRUE(std::all_of(text.begin(), text.end(), [](char c) { return c > 0; }))
        << "plain ASCII: " << text;
  }
  const auto dialog = LoadDialogTemplate(ActiveResources(), kDialogLayoutId);
  ASSERT_TRUE(dialog.has_value());
  ASSERT_EQ(dialog->items.size(), 7u);
  EXPECT_EQ(dialog->items[0].text.name, "Update");
  EXPECT_EQ(dialog->items[6].text.name, "Close");
  EXPECT_FALSE(LoadIconFile(ActiveResources(), kAppIconId).empty());
  EXPECT_FALSE(LoadBitmapFile(ActiveResources(), kMakerBitmapId).empty());
}

// A library made before the added texts existed must not turn their box
// empty; one that has them (the English one) speaks its own language.
TEST_F(ResourceLibraryTest, AddedTextsFallBackToTheBuiltInOnesOnlyWhenMissing) {
  const std::uint16_t added[] = {msg::kPortHeldBy,          msg::kPortHeld,
                                 msg::kPortNotPermitted,     msg::kPortJoinGroup,
                                 msg::kPackageNotSigned,     msg::kPackageKeyNotTrusted,
                                 msg::kPackageBadSignature,  msg::kPackageBadManifest,
                                 msg::kPackageFileDiffers,   msg::kPackageOtherModel,
                                 msg::kPackageOlder};
  // The built-in texts are captured before any library is activated, since afterwards LoadText
  // reads the library.
  std::vector<std::string> builtin;
  for (const std::uint16_t number : added) builtin.push_back(LoadText(number));

  Activate(TestDll("partial"));
  for (std::size_t i = 0; i < std::size(added); ++i) {
    SCOPED_TRACE(added[i]);
    // The partial library lacks every added text: LoadText gives empty text, while LoadAddedText
    // falls back to the built-in text.
    EXPECT_EQ(LoadText(added[i]), "");
    EXPECT_EQ(LoadAddedText(added[i]), builtin[i]);
  }

  Activate(QMD_ENGLISH_LIBRARY);
  for (std::size_t i = 0; i < std::size(added); ++i) {
    SCOPED_TRACE(added[i]);
    const std::string text = LoadAddedText(added[i]);
    // The English library has its own versions, so there is no fallback and both calls agree.
    EXPECT_NE(text, builtin[i]);
    EXPECT_EQ(text, LoadText(added[i]));
    EXPECT_TRUE(std::all_of(text.begin(), text.end(), [](char c) { return c > 0; }))
        << "plain ASCII: " << text;
  }
  // %1 takes the port description and %2 the program holding it, as the expected sentence shows.
  EXPECT_EQ(FillText(LoadAddedText(msg::kPortHeldBy), {"COM7 (/dev/ttyACM6)", "minicom, pid 4242"}),
            "COM7 (/dev/ttyACM6) is held by another program (minicom, pid 4242).\n"
            "Close that program and press [Update] again.");
}

// A file the loader must refuse, and the problem text expected for it. Empty means the file is
// absent, and no problem text is reported.
struct UnusableFile {
  const char* name;
  const char* problem;  // empty: absent, said nowhere
};

TEST(ResourceLibraryFiles, AnythingButAWindowsDllIsNoLibrary) {
  test::ScratchDir dir;
  const fs::path folder = dir.path();
  test::WriteFile(folder / "empty", "");
  test::WriteFile(folder / "text", "not a library\n");
  std::string random(4096, '\0');
  // Bytes derived from the index, so the content is the same on every run.
  for (std::size_t i = 0; i < random.size(); ++i) random[i] = static_cast<char>(i * 2654435761u >> 13);
  test::WriteFile(folder / "random", random);
  // The two-byte signature followed by zeros is not enough to count as a DLL.
  test::WriteFile(folder / "mz_only", "MZ" + std::string(100, '\0'));
  // A real ELF shared object is also refused as not a Windows DLL.
  fs::copy_file(QMD_ELF_LIBRARY, folder / "elf");
  fs::create_directory(folder / "directory");
  // A directory and a FIFO are refused by file kind, with their own problem text.
  ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
  // A dangling symlink reads like an absent file: no source and no problem text.
  fs::create_symlink(folder / "absent", folder / "dangling");

  const UnusableFile cases[] = {
      {"absent", ""},          {"dangling", ""},
      {"empty", "not a Windows DLL"},  {"text", "not a Windows DLL"},
      {"random", "not a Windows DLL"}, {"mz_only", "not a Windows DLL"},
      {"elf", "not a Windows DLL"},    {"directory", "not a regular file"},
      {"fifo", "not a regular file"},
  };
  for (const UnusableFile& c : cases) {
    SCOPED_TRACE(c.name);
    const ResourceLibrary library = LoadResourceLibrary((folder / c.name).string());
    EXPECT_EQ(library.source, nullptr);
    EXPECT_EQ(library.problem, c.problem);
  }
  // An empty path yields no source.
  EXPECT_EQ(LoadResourceLibrary("").source, nullptr);
}

TEST(ResourceLibraryFiles, NoCodeFromTheFileRuns) {
  test::ScratchDir dir;
  const fs::path marker = dir.path() / "marker";
  // The ELF test library writes the file named by this variable when its code runs. ScopedEnv
  // limits the variable to this test.
  test::ScopedEnv env("QMD_TEST_MARKER", marker.string());

  const ResourceLibrary library = LoadResourceLibrary(QMD_ELF_LIBRARY);
  EXPECT_EQ(library.source, nullptr);
  // Checked before the dlopen below, because that call does run the library's code.
  EXPECT_FALSE(fs::exists(marker)) << "reading the library ran its code";

  // The module does write the file when a dynamic loader maps it.
  void* handle = ::dlopen(QMD_ELF_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << ::dlerror();
  ::dlclose(handle);
  EXPECT_TRUE(fs::exists(marker));
}

}  // namespace
}  // namespace qmd
