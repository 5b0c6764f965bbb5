#include "trace/trace_file.h"

namespace qmd {

TraceFile TraceFile::Create(const std::string& path, std::string& error,
                            std::vector<std::string> inUse) {
  std::string why;
  FileHandle file = CreateOutputFile({{}, path, OutputName::Typed, std::move(inUse)}, &why);
  if (!file) error = path + ": " + why;
  return TraceFile(std::move(file));
}

}  // namespace qmd
