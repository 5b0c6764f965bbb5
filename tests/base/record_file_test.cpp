// A file of records shared by several programs: each record whole, at the
// end, and nothing already there lost, however the writes meet.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/record_file.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/scratch_dir.h"

namespace qmd {
namespace {

RecordFile OpenRecords(const std::string& path) {
  std::string error;
  RecordFile file = RecordFile::Open(path, error);
  EXPECT_TRUE(file.IsOpen()) << error;
  return file;
}

TEST(RecordFileTest, AddsToWhatIsThere) {
  const struct {
    const char* before;
    const char* after;
  } rows[] = {
      {"", "{\"n\":1}\n"},
      {"{\"n\":0}\n", "{\"n\":0}\n{\"n\":1}\n"},
      // Left cut inside a line by an older program: the record starts a line of its own.
      {"{\"n\":0}\n{\"n\":", "{\"n\":0}\n{\"n\":\n{\"n\":1}\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.before);
    test::ScratchDir dir;
    test::WriteFile(dir.path() / "r.jsonl", row.before);
    RecordFile file = OpenRecords(dir.File("r.jsonl"));
    EXPECT_TRUE(file.Append("{\"n\":1}\n"));
    EXPECT_EQ(dir.Read("r.jsonl"), row.after);
  }
}

// The disk fills up in the middle of a record: the part that got there is
// taken back, and the file ends on the last whole record.
TEST(RecordFileTest, RecordCutShortIsTakenBack) {
  test::ScratchDir dir;
  const std::string before = "{\"n\":0}\n";
  test::WriteFile(dir.path() / "r.jsonl", before);
  RecordFile file = OpenRecords(dir.File("r.jsonl"));
  std::string why;
  {
    const test::ScopedFileSizeLimit limit(before.size() + 10);
    EXPECT_FALSE(file.Append("{\"n\":1,\"text\":\"longer than the room left\"}\n", &why));
  }
  EXPECT_FALSE(why.empty());
  EXPECT_EQ(dir.Read("r.jsonl"), before);
  EXPECT_TRUE(file.Append("{\"n\":2}\n"));
  EXPECT_EQ(dir.Read("r.jsonl"), before + "{\"n\":2}\n");
}

// Two programs, each with its own handle, adding records as fast as they can:
// every record of both is there, whole, on a line of its own.
TEST(RecordFileTest, TwoProgramsAtOnceNeverMeet) {
  test::ScratchDir dir;
  const std::string path = dir.File("r.jsonl");
  test::WriteFile(path, "earlier\n");
  constexpr int kEach = 400;
  pid_t children[2];
  for (int who = 0; who < 2; ++who) {
    children[who] = ::fork();
    ASSERT_GE(children[who], 0);
    if (children[who] == 0) {
      std::string error;
      RecordFile file = RecordFile::Open(path, error);
      bool ok = file.IsOpen();
      for (int i = 0; i < kEach && ok; ++i) {
        // Lengths that differ, so that an overlap cannot hide.
        ok = file.Append(std::to_string(who) + ":" + std::to_string(i) + ":" +
                         std::string(static_cast<std::size_t>(i % 97), 'x') + "\n");
      }
      ::_exit(ok ? 0 : 1);
    }
  }
  for (const pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::istringstream in(test::ReadFile(path));
  std::string line;
  ASSERT_TRUE(std::getline(in, line));
  EXPECT_EQ(line, "earlier");
  int next[2] = {0, 0};
  while (std::getline(in, line)) {
    const int who = line.at(0) - '0';
    ASSERT_TRUE(who == 0 || who == 1) << line;
    EXPECT_EQ(line, std::to_string(who) + ":" + std::to_string(next[who]) + ":" +
                        std::string(static_cast<std::size_t>(next[who] % 97), 'x'));
    ++next[who];
  }
  EXPECT_EQ(next[0], kEach);
  EXPECT_EQ(next[1], kEach);
}

// The threads of one program share the file's lock: they must still take turns.
TEST(RecordFileTest, ThreadsOfOneProgramTakeTurns) {
  test::ScratchDir dir;
  RecordFile file = OpenRecords(dir.File("r.jsonl"));
  constexpr int kThreads = 4;
  constexpr int kEach = 300;
  std::vector<std::thread> threads;
  for (int who = 0; who < kThreads; ++who) {
    threads.emplace_back([&file, who] {
      for (int i = 0; i < kEach; ++i) {
        file.Append(std::to_string(who) + ":" + std::string(static_cast<std::size_t>(i % 89), 'x') + "\n");
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  std::istringstream in(dir.Read("r.jsonl"));
  int lines = 0;
  for (std::string line; std::getline(in, line); ++lines) {
    ASSERT_TRUE(line.size() >= 2 && line[1] == ':' && line.find_first_not_of('x', 2) == std::string::npos)
        << line;
  }
  EXPECT_EQ(lines, kThreads * kEach);
}

}  // namespace
}  // namespace qmd
