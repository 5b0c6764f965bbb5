#pragma once
// The diagnostic lines of one update, written to the log file at its end.

#include <string>
#include <string_view>
#include <vector>

namespace qmd {

// WriteLogFile results.
inline constexpr int kLogWritten = 0;       // written, or nothing to do (empty name)
inline constexpr int kLogNotCreated = -1;   // the file could not be created: left silent
inline constexpr int kLogWriteError = -2;   // created, but a write or close failed

class UpdateLog {
 public:
  void AddLogLine(std::string_view text);
  void ClearLog();
  // Writes every line followed by CR LF to directory/fileName, replacing any
  // file of that name. Nothing happens for an empty fileName.
  int WriteLogFile(const std::string& directory, const std::string& fileName) const;

  const std::vector<std::string>& lines() const { return lines_; }

 private:
  std::vector<std::string> lines_;
};

}  // namespace qmd
