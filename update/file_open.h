#pragma once
// Files named by UTF-8 paths on every platform (on Windows the C library's
// narrow calls would read them in the ANSI code page, and Japanese folder
// names would not open).

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace qmd {

struct FileHandleCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileHandleCloser>;

// Creates or replaces the file at a UTF-8 path for binary writing. Empty when
// it cannot be created or names a pipe: a log named after a FIFO with no
// reader must not hang the program after an update. Never blocks.
FileHandle CreateOutputFile(const std::string& utf8Path);

// A filesystem path from UTF-8 text, for the standard library's file streams.
inline std::filesystem::path PathFromUtf8(std::string_view utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

}  // namespace qmd
