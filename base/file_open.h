#pragma once
// Files named by UTF-8 paths on every platform (on Windows the C library's
// narrow calls would read them in the ANSI code page, and Japanese folder
// names would not open), and the one opener of every file the programs write.

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qmd {

struct FileHandleCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileHandleCloser>;

// Who chose an output's name decides how far it may lead.
enum class OutputName {
  // Typed by the user (a command-line argument): may lead through symbolic links.
  Typed,
  // Taken from an update package (the log's #LG): a relative name inside
  // `folder` or a folder below it, followed through no symbolic link (on
  // Windows no reparse point) and no `..` out of it.
  FromPackage,
};

struct OutputTarget {
  std::string folder;  // FromPackage only: the folder the name is relative to
  std::string name;    // UTF-8
  OutputName kind = OutputName::Typed;
  // Files never written over, whatever name leads to them: the control file
  // and the firmware in use.
  std::vector<std::string> inUse;
  // Added to, never emptied, and open to other writers at once (a file of
  // records); also opened for reading, to see how it ends.
  bool keep = false;
  // Made now, never one that is there already: a name that exists is
  // refused (and `existed` set), so that no other run's file is written over.
  bool fresh = false;
};

// Creates or truncates (with `keep`, only opens; with `fresh`, only creates)
// the target for binary writing. Null, with `why` (may be null) saying which
// rule refused it, when the name breaks its kind's rules, names a file in
// `inUse`, or names something that exists and is not a regular file (a
// device, a FIFO, a directory), or with `fresh` anything that exists (then
// `existed`, may be null, is set); nothing is then changed. A new file gets
// mode 0644 less the umask. Never blocks.
FileHandle CreateOutputFile(const OutputTarget& target, std::string* why = nullptr,
                            bool* existed = nullptr);

// A filesystem path from UTF-8 text, for the standard library's file streams.
inline std::filesystem::path PathFromUtf8(std::string_view utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

}  // namespace qmd
