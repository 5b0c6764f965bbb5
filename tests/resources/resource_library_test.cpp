#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "resources/catalogue.h"
#include "resources/resource_source.h"

namespace qmd {
namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

class ResourceLibraryTest : public ::testing::Test {
 protected:
  void TearDown() override {
    SetActiveResources(nullptr);
    if (!scratch_.empty()) fs::remove_all(scratch_);
  }

  // A fresh folder for files the test makes up.
  fs::path Scratch() {
    if (scratch_.empty()) {
      const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
      scratch_ = fs::temp_directory_path() /
                 ("qmd_res_" + std::string(info->name()) + "_" + std::to_string(::getpid()));
      fs::create_directories(scratch_);
    }
    return scratch_;
  }

 private:
  fs::path scratch_;
};

TEST_F(ResourceLibraryTest, PartialLibraryReplacesTheBuiltinSourceWholly) {
  auto library = LoadResourceLibrary(QMD_PARTIAL_LIBRARY);
  ASSERT_NE(library, nullptr);
  SetActiveResources(std::move(library));

  EXPECT_EQ(LoadText(msg::kPressUpdate), "サンプル: USB接続してください\n二行目");
  EXPECT_EQ(LoadText(msg::kUpdateSucceeded), "Sample library: done");
  // An empty entry and the numbers the library lacks read as empty, with no
  // fallback to the built-in texts.
  for (std::uint16_t number = 1000; number <= 1016; ++number) {
    if (number == msg::kPressUpdate || number == msg::kUpdateSucceeded) continue;
    SCOPED_TRACE(number);
    EXPECT_EQ(LoadText(number), "");
  }
  EXPECT_TRUE(ActiveResources().Find(ResourceKind::Text, msg::kPleaseWait).has_value());
  EXPECT_FALSE(ActiveResources().Find(ResourceKind::Text, msg::kUpdateFailed).has_value());
  EXPECT_FALSE(ActiveResources().Find(ResourceKind::Layout, kDialogLayoutId).has_value());
  EXPECT_FALSE(ActiveResources().Find(ResourceKind::Icon, kAppIconId).has_value());

  SetActiveResources(nullptr);
  EXPECT_EQ(LoadText(msg::kPleaseWait), "しばらくお待ちください。");
}

TEST_F(ResourceLibraryTest, LibraryFilesAreEmbeddedByteForByte) {
  auto library = LoadResourceLibrary(QMD_PARTIAL_LIBRARY);
  ASSERT_NE(library, nullptr);
  const auto bytes = library->Find(ResourceKind::Bitmap, kMakerBitmapId);
  ASSERT_TRUE(bytes.has_value());
  const std::vector<std::uint8_t> expected = ReadBytes(QMD_SAMPLE_BITMAP);
  ASSERT_EQ(expected.size(), 260u);
  EXPECT_EQ(std::vector<std::uint8_t>(bytes->begin(), bytes->end()), expected);
}

TEST_F(ResourceLibraryTest, UnusableFilesGiveNoSource) {
  const fs::path dir = Scratch();
  std::ofstream(dir / "text.dll") << "not a library\n";
  std::ofstream(dir / "empty.dll");

  for (const std::string& path : {(dir / "absent" / kResourceLibraryName).string(),
                                 (dir / "text.dll").string(), (dir / "empty.dll").string(),
                                 dir.string(), std::string(QMD_NO_SYMBOL_LIBRARY),
                                 std::string()}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(LoadResourceLibrary(path), nullptr);
  }
}

TEST_F(ResourceLibraryTest, BareNameIsNotSearchedOnTheLibraryPath) {
  // With no slash, only the current directory counts, never the loader's path.
  const fs::path previous = fs::current_path();
  fs::current_path(Scratch());
  EXPECT_EQ(LoadResourceLibrary(kResourceLibraryName), nullptr);
  fs::copy_file(QMD_PARTIAL_LIBRARY, Scratch() / kResourceLibraryName);
  EXPECT_NE(LoadResourceLibrary(kResourceLibraryName), nullptr);
  fs::current_path(previous);
}

}  // namespace
}  // namespace qmd
