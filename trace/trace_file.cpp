/*
 * Opens trace files through the shared output opener and turns its reason for a failure into an
 * error that starts with the path.
 */
#include "trace/trace_file.h"

namespace qmd {

TraceFile TraceFile::Create(const std::string& path, std::string& error,
                            std::vector<std::string> inUse) {
  std::string why;
  FileHandle file = CreateOutputFile({{}, path, OutputName::Typed, std::move(inUse)}, &why);
  if (!file) error = path + ": " + why;
  return TraceFile(std::move(file));
}

TraceFile TraceFile::CreateNew(const std::string& path, std::string& error,
                               std::vector<std::string> inUse, bool& existed) {
  std::string why;
  OutputTarget target{{}, path, OutputName::Typed, std::move(inUse)};
  // fresh asks the opener for a new file only; existed reports one that was already there.
  target.fresh = true;
  FileHandle file = CreateOutputFile(target, &why, &existed);
  if (!file) error = path + ": " + why;
  return TraceFile(std::move(file));
}

}  // namespace qmd
