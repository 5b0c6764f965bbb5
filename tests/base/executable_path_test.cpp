#include <gtest/gtest.h>

#include "base/executable_path.h"

namespace qmd {
namespace {

struct PathCase {
  const char* executable;
  const char* dir;
  const char* name;
};

TEST(ExecutablePath, DirectoryAndApplicationNameOfTheExecutable) {
  const PathCase cases[] = {
      {"/opt/qmd/qmd318-updater", "/opt/qmd", "qmd318-updater"},
      {"/qmd318-updater", "", "qmd318-updater"},          // in the root: empty directory
      {"/opt/v1.2/Updater.exe", "/opt/v1.2", "Updater"},  // only the file's extension goes
      {"/opt/a.b.c", "/opt", "a.b"},
      {"/opt/.hidden", "/opt", ".hidden"},
      {"updater", "updater", "updater"},  // no separator: the path stays whole
      {"/opt/a\\b.c", "/opt", "a\\b"},    // a backslash is part of a Linux name
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.executable);
    EXPECT_EQ(ProgramDirOf(c.executable), c.dir);
    EXPECT_EQ(ApplicationNameOf(c.executable), c.name);
  }
}

TEST(ExecutablePath, RunningExecutableLivesInItsDirectory) {
  const std::string path = ExecutablePath();
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(path.front(), '/');
  EXPECT_EQ(GetProgramDir() + "/" + ApplicationNameOf(path), path);
}

TEST(InstalledCopy, OnlyTheInstallPrefixBinaryFolder) {
  EXPECT_TRUE(IsInstalledCopy(QMD_INSTALL_BINDIR));
  EXPECT_FALSE(IsInstalledCopy(GetProgramDir()));  // the build tree: a portable copy
  EXPECT_FALSE(IsInstalledCopy(""));
}

}  // namespace
}  // namespace qmd
