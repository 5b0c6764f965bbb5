#pragma once
// A fresh folder under the temporary directory, removed with everything in it
// when the object goes, and whole-file reads and writes for the files in it.
// Header-only and free of gtest, so that the benches can use it as well.

#include <stdlib.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>

namespace qmd::test {

inline void WriteFile(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

class ScratchDir {
 public:
  // The folder is <temporary directory>/<prefix>-XXXXXX; throws when it cannot be made,
  // which fails the test that wanted it.
  explicit ScratchDir(std::string_view prefix = "qmd-test") {
    std::string pattern =
        (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
    }
    path_ = pattern;
  }
  ~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }
  // The path of `name` in the folder; an empty name gives the folder with a trailing '/'.
  std::string File(std::string_view name) const { return (path_ / name).string(); }

  // Writes `name` in the folder and returns its path.
  std::string Write(std::string_view name, std::string_view bytes) const {
    const std::string file = File(name);
    WriteFile(file, bytes);
    return file;
  }
  std::string Read(std::string_view name) const { return ReadFile(path_ / name); }

 private:
  std::filesystem::path path_;
};

}  // namespace qmd::test
