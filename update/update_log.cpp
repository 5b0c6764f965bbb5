#include "update/update_log.h"

#include <cstdio>
#include <memory>

#include "update/control_settings.h"
#include "update/file_open.h"

namespace qmd {

void UpdateLog::AddLogLine(std::string_view text) { lines_.emplace_back(text); }

void UpdateLog::ClearLog() {
  lines_.clear();
  lines_.shrink_to_fit();
}

int UpdateLog::WriteLogFile(const std::string& directory, const std::string& fileName) const {
  if (fileName.empty()) return kLogWritten;
  const std::string path = JoinPath(directory, fileName);
  // Binary mode: the file holds the lines' bytes and CR LF, nothing translated.
  FileHandle file = CreateOutputFile(path);
  if (!file) return kLogNotCreated;
  static constexpr char kCrLf[] = {'\r', '\n'};
  for (const std::string& line : lines_) {
    if (std::fwrite(line.data(), 1, line.size(), file.get()) != line.size() ||
        std::fwrite(kCrLf, 1, sizeof kCrLf, file.get()) != sizeof kCrLf) {
      return kLogWriteError;
    }
  }
  // fclose flushes: a full disk often shows only here.
  if (std::fclose(file.release()) != 0) return kLogWriteError;
  return kLogWritten;
}

}  // namespace qmd
