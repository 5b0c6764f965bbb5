#include <cstdio>

#include "cli/commands.h"

namespace qmd::cli {

int RunPorts(int, char**) {
  std::fputs("qmd318 ports: not available yet\n", stderr);
  return 1;
}

}  // namespace qmd::cli
