#pragma once
// A usage error as a person fixes it: one line that says what is wrong, with
// the option or command meant when the one typed is a slip of the keys, then a
// short usage (the whole text is behind --help).

#include <cstdio>
#include <span>
#include <string>
#include <string_view>

namespace qmd::cli {

// The known word nearest to `typed` (its part before any '=') when they are
// near enough for one to be a typing slip of the other: at most two
// insertions, deletions, changes or swaps of neighbours, and fewer than half
// of the typed letters. Empty when none is.
std::string NearestWord(std::string_view typed, std::span<const std::string_view> known);

// "unknown argument 'ARG'", with "; did you mean WORD?" when one is near.
std::string UnknownArgument(std::string_view typed, std::span<const std::string_view> known,
                            std::string_view what = "argument");

// "PROGRAM: PROBLEM\nSHORT_USAGE" on stderr.
void PrintUsageError(std::string_view program, std::string_view problem, std::string_view shortUsage);

}  // namespace qmd::cli
