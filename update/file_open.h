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

// std::fopen with a UTF-8 path; empty when the file does not open.
FileHandle OpenFile(const std::string& utf8Path, const char* mode);

// A filesystem path from UTF-8 text, for the standard library's file streams.
inline std::filesystem::path PathFromUtf8(std::string_view utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

}  // namespace qmd
