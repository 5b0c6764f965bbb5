#pragma once
// How a firmware file is written: the control file's "#FK".

namespace qmd {

enum class FileKind : int { None = 0, Bin = 1, Mot = 2 };

}  // namespace qmd
