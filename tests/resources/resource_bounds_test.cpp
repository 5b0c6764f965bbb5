// A resource library is input from a stranger: a dialog template of more
// controls than any real one is not read, and the images a dialog would show
// are counted from their headers, each once, against a fixed budget.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "resources/dialog_template.h"
#include "resources/resource_image_files.h"
#include "resources/resource_source.h"

namespace qmd {
namespace {

ResourceLibrary Load(const std::string& name) {
  ResourceLibrary library =
      LoadResourceLibrary(std::string(QMD_TEST_DLL_DIR) + "/" + name + "/" + kResourceLibraryName);
  EXPECT_NE(library.source, nullptr) << name << ": " << library.problem;
  return library;
}

TEST(ResourceBounds, DialogOfMoreControlsThanTheCapIsNotRead) {
  const struct {
    const char* library;
    bool read;
  } rows[] = {{"controls_256", true}, {"controls_257", false}, {"controls_65535", false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.library);
    const ResourceLibrary library = Load(row.library);
    ASSERT_NE(library.source, nullptr);
    EXPECT_TRUE(library.source->Find(ResourceType::Dialog, kDialogLayoutId).has_value());
    const auto dialog = LoadDialogTemplate(*library.source, kDialogLayoutId);
    ASSERT_EQ(dialog.has_value(), row.read);
    if (row.read) {
      EXPECT_EQ(dialog->items.size(), kMaxDialogControls);
    }
  }
}

// One picture just under the budget and one just over it.
TEST(ResourceBounds, PicturesJustOverTheBudgetRefuseTheLibrary) {
  const struct {
    const char* library;
    std::uint64_t side;
    bool usable;
  } rows[] = {{"budget_under", 2896, true}, {"budget_over", 2897, false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.library);
    const std::string path =
        std::string(QMD_TEST_DLL_DIR) + "/" + row.library + "/" + kResourceLibraryName;
    const ResourceLibrary library = LoadUsableResourceLibrary(path);
    EXPECT_EQ(library.source != nullptr, row.usable) << library.problem;
    if (row.usable) {
      EXPECT_EQ(DecodedImageBytes(*library.source), row.side * row.side * 4);
      EXPECT_EQ(library.problem, "");
    } else {
      EXPECT_EQ(library.problem, "its pictures would take 33 MiB decoded (at most 32 MiB)");
    }
  }
}

TEST(ResourceBounds, ImagesAreCountedOnceAgainstTheBudget) {
  // 200 pictures of one 4000x4000 bitmap: one image of 64,000,000 bytes decoded.
  const ResourceLibrary big = Load("big_bitmaps");
  ASSERT_NE(big.source, nullptr);
  EXPECT_EQ(DecodedImageBytes(*big.source), 4000u * 4000u * 4u);
  EXPECT_GT(DecodedImageBytes(*big.source), kDecodedImageBudget);

  // The libraries we make stay far below it.
  const std::uint64_t builtin = DecodedImageBytes(BuiltinResources());
  EXPECT_GT(builtin, 0u);
  EXPECT_LT(builtin, kDecodedImageBudget / 16);
  const ResourceLibrary english = LoadResourceLibrary(QMD_ENGLISH_LIBRARY);
  ASSERT_NE(english.source, nullptr);
  EXPECT_LT(DecodedImageBytes(*english.source), kDecodedImageBudget / 16);
}

}  // namespace
}  // namespace qmd
