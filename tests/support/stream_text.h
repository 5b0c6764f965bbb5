#pragma once
// What a test has written to a temporary stream, read back from its start.

#include <cstdio>
#include <string>

namespace qmd::test {

inline std::string StreamText(std::FILE* file) {
  std::fflush(file);
  std::rewind(file);
  std::string text;
  char chunk[4096];
  for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;) text.append(chunk, got);
  return text;
}

}  // namespace qmd::test
