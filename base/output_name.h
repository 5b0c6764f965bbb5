#pragma once
// The parts of an output name taken from an update package, checked before
// any of them is opened. Shared by the openers of each platform.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qmd {

// The folders and the file name that `name` leads through, with "." dropped
// and ".." taken back lexically (sound because no part may be a link). Empty
// when the name is absolute, empty, ends in a separator, or takes a ".." out
// of its folder. `separators` are the platform's.
std::optional<std::vector<std::string>> PackageNameParts(std::string_view name,
                                                         std::string_view separators);

}  // namespace qmd
