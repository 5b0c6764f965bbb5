#include <cstdio>

#include "cli/commands.h"

namespace qmd::cli {

int RunUpdate(int, char**) {
  std::fputs("qmd318 update: not available yet\n", stderr);
  return 1;
}

}  // namespace qmd::cli
