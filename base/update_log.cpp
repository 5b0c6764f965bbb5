#include "base/update_log.h"

#include <cstdio>
#include <utility>

namespace qmd {

void UpdateLog::AddLogLine(std::string_view text) {
  lines_.emplace_back(text);
  if (file_) WriteLine(text);
}

void UpdateLog::ClearLog() {
  lines_.clear();
  lines_.shrink_to_fit();
}

void UpdateLog::WriteLine(std::string_view line) {
  // Binary mode: the file holds the lines' bytes and CR LF, nothing translated.
  // Flushed at once: the file must hold the line whatever ends the program next.
  static constexpr char kCrLf[] = {'\r', '\n'};
  if (std::fwrite(line.data(), 1, line.size(), file_.get()) != line.size() ||
      std::fwrite(kCrLf, 1, sizeof kCrLf, file_.get()) != sizeof kCrLf ||
      std::fflush(file_.get()) != 0) {
    fileResult_ = kLogWriteError;
  }
}

void UpdateLog::StartLogFile(const std::string& directory, const std::string& fileName,
                             std::vector<std::string> inUse) {
  FinishLogFile();
  fileResult_ = kLogWritten;
  if (fileName.empty()) return;
  file_ = CreateOutputFile({directory, fileName, OutputName::FromPackage, std::move(inUse)});
  if (!file_) {
    fileResult_ = kLogNotCreated;
    return;
  }
  for (const std::string& line : lines_) WriteLine(line);
}

int UpdateLog::FinishLogFile() {
  // fclose flushes: a full disk often shows only here.
  if (file_ && std::fclose(file_.release()) != 0) fileResult_ = kLogWriteError;
  return std::exchange(fileResult_, kLogWritten);
}

int UpdateLog::WriteLogFile(const std::string& directory, const std::string& fileName) {
  StartLogFile(directory, fileName);
  return FinishLogFile();
}

}  // namespace qmd
