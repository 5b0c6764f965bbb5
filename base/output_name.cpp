/*
 * Splits a name from an update package into its folder and file parts one separator-delimited part
 * at a time, dropping empty and "." parts and resolving ".." lexically as it goes.
 */
#include "base/output_name.h"

namespace qmd {

std::optional<std::vector<std::string>> PackageNameParts(std::string_view name,
                                                         std::string_view separators) {
  if (name.empty() || separators.find(name.front()) != std::string_view::npos ||
      separators.find(name.back()) != std::string_view::npos) {
    return std::nullopt;
  }
  std::vector<std::string> parts;
  while (!name.empty()) {
    const std::size_t end = name.find_first_of(separators);
    const std::string_view part = name.substr(0, end);
    name = end == std::string_view::npos ? std::string_view() : name.substr(end + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // A ".." with nothing left to take back would climb out: "../a" or "a/../../b" gives
      // nothing.
      if (parts.empty()) return std::nullopt;
      parts.pop_back();
      continue;
    }
    parts.emplace_back(part);
  }
  if (parts.empty()) return std::nullopt;
  return parts;
}

}  // namespace qmd
