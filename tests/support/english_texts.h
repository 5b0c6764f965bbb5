#pragma once
// For a test written against the English texts: the English resource library
// the package ships is the active source while the object lives, and the
// built-in (Japanese) one again afterwards. The test binary names the
// library's path as QMD_ENGLISH_LIBRARY.

#include <gtest/gtest.h>

#include "resources/resource_source.h"

namespace qmd::test {

class EnglishTexts {
 public:
  EnglishTexts() {
    ResourceLibrary library = LoadResourceLibrary(QMD_ENGLISH_LIBRARY);
    EXPECT_NE(library.source, nullptr) << QMD_ENGLISH_LIBRARY << ": " << library.problem;
    SetActiveResources(std::move(library.source));
  }
  EnglishTexts(const EnglishTexts&) = delete;
  EnglishTexts& operator=(const EnglishTexts&) = delete;
  ~EnglishTexts() { SetActiveResources(nullptr); }
};

}  // namespace qmd::test
