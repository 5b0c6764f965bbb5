#pragma once
// The diagnostic lines of one update, and the log file they go to: once the
// file is started, each line is written as it is added, so whatever ends the
// program, the file holds a true log of the update up to that moment.

#include <string>
#include <string_view>
#include <vector>

#include "base/file_open.h"

namespace qmd {

// Log file results.
inline constexpr int kLogWritten = 0;       // written, or nothing to do (empty name)
inline constexpr int kLogNotCreated = -1;   // the file could not be created (or was refused): left silent
inline constexpr int kLogWriteError = -2;   // created, but a write or close failed

class UpdateLog {
 public:

  void AddLogLine(std::string_view text);
  void ClearLog();

  // Creates directory/fileName (a name from the update package: see
  // OutputName::FromPackage; never one of `inUse`), writes the lines so far,
  // each followed by CR LF, and every later line as it is added. Nothing
  // happens for an empty fileName.
  void StartLogFile(const std::string& directory, const std::string& fileName,
                    std::vector<std::string> inUse = {});
  // Closes the file started last: kLogWritten, kLogNotCreated or kLogWriteError.
  int FinishLogFile();
  // Both at once: the whole log written to a new file.
  int WriteLogFile(const std::string& directory, const std::string& fileName);

  bool IsFileOpen() const { return file_ != nullptr; }
  const std::vector<std::string>& lines() const { return lines_; }

 private:
  void WriteLine(std::string_view line);

  std::vector<std::string> lines_;
  FileHandle file_;
  int fileResult_ = kLogWritten;
};

}  // namespace qmd
