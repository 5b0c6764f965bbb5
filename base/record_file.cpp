/*
 * Opens a record file through the output opener with keep set, so records already there survive;
 * failure yields a closed RecordFile.
 */
#include "base/record_file.h"

namespace qmd {

RecordFile RecordFile::Open(const std::string& path, std::string& error,
                            std::vector<std::string> inUse) {
  std::string why;
  OutputTarget target{{}, path, OutputName::Typed, std::move(inUse)};
  target.keep = true;
  FileHandle file = CreateOutputFile(target, &why);
  if (!file) error = path + ": " + why;
  return RecordFile(std::move(file));
}

}  // namespace qmd
