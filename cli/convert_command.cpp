#include <cstdio>

#include "cli/commands.h"

namespace qmd::cli {

int RunConvert(int, char**) {
  std::fputs("qmd318 convert: not available yet\n", stderr);
  return 1;
}

}  // namespace qmd::cli
