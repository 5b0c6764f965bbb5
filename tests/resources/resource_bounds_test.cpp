// A resource library is input from a stranger: a dialog template of more
// controls than any real one is not read, and the images a dialog would show
// are counted from their headers, each once, against a fixed budget.
#include <gtest/gtest.h>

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
  const ResourceLibrary atCap = Load("controls_256");
  ASSERT_NE(atCap.source, nullptr);
  const auto dialog = LoadDialogTemplate(*atCap.source, kDialogLayoutId);
  ASSERT_TRUE(dialog.has_value());
  EXPECT_EQ(dialog->items.size(), kMaxDialogControls);

  const ResourceLibrary past = Load("controls_65535");
  ASSERT_NE(past.source, nullptr);
  EXPECT_TRUE(past.source->Find(ResourceType::Dialog, kDialogLayoutId).has_value());
  EXPECT_FALSE(LoadDialogTemplate(*past.source, kDialogLayoutId).has_value());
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
