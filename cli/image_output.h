#pragma once
// Writes the image of `qmd318 convert` without destroying what IMAGE names.

#include <string>

#include "image/firmware_image.h"

namespace qmd::cli {

// Writes the whole image to `path`, or returns false with `error` set and
// `path` untouched. Only a regular file or a new name is written: a device,
// FIFO, directory or socket is refused, as is the file at `inputPath` (the
// firmware itself). A symbolic link is written through and stays a link; an
// existing file keeps its permissions. The file is either the old one or
// the whole new image, never half of one.
bool WriteImageFile(const std::string& path, const std::string& inputPath,
                    const FirmwareImage& image, std::string& error);

}  // namespace qmd::cli
