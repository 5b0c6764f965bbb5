#pragma once
// A test that needs what the set-up installs (a tool, a right) skips without
// it on a developer's machine; under CI (CI=true) a skip would pass unseen,
// so there the same absence fails the test.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

namespace qmd::test {

inline bool UnderCi() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::string_view(ci) == "true";
}

}  // namespace qmd::test

// Ends the test: a failure under CI, a skip elsewhere. `why` is streamed.
#define QMD_SKIP_UNLESS_CI(why)                                  \
  do {                                                           \
    if (::qmd::test::UnderCi()) FAIL() << "under CI: " << why;   \
    GTEST_SKIP() << why;                                         \
  } while (0)
