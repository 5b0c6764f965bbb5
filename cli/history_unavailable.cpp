// A build without SQLite: no history to show.
#include <cstdio>

#include "cli/commands.h"

namespace qmd::cli {

int RunHistory(int, char**) {
  std::fputs("qmd318 history: this build keeps no history\n", stderr);
  return 1;
}

}  // namespace qmd::cli
