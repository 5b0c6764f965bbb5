/*
 * Tests that a line reader splits in-memory text into lines the same way whatever its read chunk
 * size, and that it cuts lines longer than its cap. ReadAll opens the text with fmemopen and calls
 * Next until it returns false, collecting each line and, if asked, the reader's truncated() flag
 * for it. It also expects failed() to stay false.
 */
#include "image/line_reader.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace qmd {
namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// The text is taken by non-const reference because fmemopen needs a writable buffer.
std::vector<std::string> ReadAll(std::string& text, std::size_t chunk, std::size_t maxLine,
                                 std::vector<bool>* truncated = nullptr) {
  const std::unique_ptr<std::FILE, FileCloser> file(fmemopen(text.data(), text.size(), "rb"));
  LineReader reader(file.get(), chunk, maxLine);
  std::vector<std::string> lines;
  std::string_view line;
  while (reader.Next(line)) {
    lines.emplace_back(line);
    if (truncated != nullptr) truncated->push_back(reader.truncated());
  }
  EXPECT_FALSE(reader.failed());
  return lines;
}

// Lines that cross chunk ends, a CR LF split between two reads, empty lines,
// NUL bytes and a last line without LF: every chunk size gives the same lines.
TEST(LineReader, SameLinesForEveryChunkSize) {
  const std::vector<std::string> expected = {
      "S1", "", std::string("a\0b", 3), "\r", std::string(40, 'x'), "lone\rcr", "", "last"};
  std::string text;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    // Odd rows end in CR LF and even ones in LF, so row 3, "\r", is written as "\r\r\n" and must
    // come back as "\r".
    text += expected[i] + (i + 1 == expected.size() ? "" : i % 2 ? "\r\n" : "\n");
  }
  // Going up to size + 1 includes a chunk big enough to read the whole text at once.
  for (std::size_t chunk = 1; chunk <= text.size() + 1; ++chunk) {
    EXPECT_EQ(ReadAll(text, chunk, 1000), expected) << "chunk " << chunk;
  }
}

TEST(LineReader, EndsWithoutEmptyLastLine) {
  std::string text = "one\ntwo\r\n";
  EXPECT_EQ(ReadAll(text, 4, 100), (std::vector<std::string>{"one", "two"}));
  std::string empty;
  EXPECT_TRUE(ReadAll(empty, 4, 100).empty());
}

TEST(LineReader, CutsOverlongLinesAndGoesOn) {
  std::string text = std::string(50, 'a') + "\nshort\n" + std::string(30, 'b');
  std::vector<bool> truncated;
  // With a cap of 20, the 50 'a's come back as 20 and the rest is dropped. The 30 'b's without a
  // final LF are cut the same way.
  EXPECT_EQ(ReadAll(text, 8, 20, &truncated),
            (std::vector<std::string>{std::string(20, 'a'), "short", std::string(20, 'b')}));
  EXPECT_EQ(truncated, (std::vector<bool>{true, false, true}));
}

}  // namespace
}  // namespace qmd
