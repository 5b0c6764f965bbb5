/*
 * Builds usage-error messages and suggests the known option or command nearest to a mistyped one.
 * NearestWord compares what was typed against each known word using EditDistance and keeps the
 * closest one within the limits. UnknownArgument puts that suggestion into the error line, and
 * PrintUsageError writes the line and a short usage to stderr.
 */
#include "cli/usage_error.h"

#include <algorithm>
#include <vector>

#include "base/printable_text.h"

namespace qmd::cli {
namespace {

// Edits between the two, a swap of neighbours counting as one.
std::size_t EditDistance(std::string_view a, std::string_view b) {
  // This is a table of (a+1) × (b+1) cells; cell [i][j] is the distance between the first i
  // characters of `a` and the first j characters of `b`.
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
      // Counts swapping two neighbours as one edit, so "--hepl" against "--help" gives 1 rather
      // than 2.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[a.size()][b.size()];
}

std::string_view Letters(std::string_view word) {
  while (word.starts_with('-')) word.remove_prefix(1);
  return word;
}

}  // namespace

std::string NearestWord(std::string_view typed, std::span<const std::string_view> known) {
  // When the text has no '=', find returns npos and the whole text is kept.
  typed = typed.substr(0, typed.find('='));
  // Anything longer is no slip of the keys, and would only cost time.
  constexpr std::size_t kLongestLooked = 64;
  if (typed.empty() || typed.size() > kLongestLooked) return {};
  std::string_view best;
  // Starting at 3 admits only distances of 0 to 2. Because the comparison is strict, the first
  // word found wins a tie.
  std::size_t bestDistance = 3;
  for (const std::string_view word : known) {
    const std::size_t distance = EditDistance(typed, word);
    // The dashes count toward the distance but not toward the letter count. "--hepl" has 4
    // letters, and 2·1 < 4, so it is accepted; "-x" has 1 letter, and a distance of 1 fails
    // because 2 < 1 is false.
    if (distance < bestDistance && 2 * distance < Letters(typed).size()) {
      best = word;
      bestDistance = distance;
    }
  }
  return std::string(best);
}

std::string UnknownArgument(std::string_view typed, std::span<const std::string_view> known,
                            std::string_view what) {
  // The typed text is made printable before it goes into the message.
  std::string line = "unknown " + std::string(what) + " '" + PrintableText(typed) + "'";
  if (const std::string meant = NearestWord(typed, known); !meant.empty()) {
    line += "; did you mean " + meant + "?";
  }
  return line;
}

void PrintUsageError(std::string_view program, std::string_view problem, std::string_view shortUsage) {
  // "%.*s" takes explicit lengths because a string_view need not end in a null. No newline is
  // added after the short usage.
  std::fprintf(stderr, "%.*s: %.*s\n%.*s", static_cast<int>(program.size()), program.data(),
               static_cast<int>(problem.size()), problem.data(), static_cast<int>(shortUsage.size()),
               shortUsage.data());
}

}  // namespace qmd::cli
