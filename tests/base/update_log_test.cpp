#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "base/update_log.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/scratch_dir.h"

namespace qmd {
namespace {

namespace fs = std::filesystem;

TEST(UpdateLogTest, LinesEndInCrLfAndNothingElse) {
  struct Row {
    std::vector<std::string> lines;
    std::string file;
  };
  const Row rows[] = {
      {{"Update Start", "Sb_StopRec: Stop Recording Completed.", "Update completed."},
       "Update Start\r\nSb_StopRec: Stop Recording Completed.\r\nUpdate completed.\r\n"},
      {{}, ""},
      {{"", "a\nb", "Update unsuccessful."}, "\r\na\nb\r\nUpdate unsuccessful.\r\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.file);
    test::ScratchDir dir;
    UpdateLog log;
    for (const std::string& line : row.lines) log.AddLogLine(line);
    EXPECT_EQ(log.WriteLogFile(dir.str(), "update.log"), kLogWritten);
    EXPECT_EQ(dir.Read("update.log"), row.file);
    EXPECT_EQ(log.lines(), row.lines);  // written, not consumed
  }
}

TEST(UpdateLogTest, EmptyNameLeavesExistingFilesAlone) {
  test::ScratchDir dir;
  dir.Write("update.log", "earlier\r\n");
  UpdateLog log;
  log.AddLogLine("Update Start");
  EXPECT_EQ(log.WriteLogFile(dir.str(), ""), kLogWritten);
  EXPECT_EQ(dir.Read("update.log"), "earlier\r\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(UpdateLogTest, SecondUpdateReplacesTheFirstFile) {
  test::ScratchDir dir;
  UpdateLog log;
  log.AddLogLine("Update Start");
  log.AddLogLine("Sb_WriteFlash: Write Error.");
  log.AddLogLine("Update unsuccessful.");
  ASSERT_EQ(log.WriteLogFile(dir.str(), "update.log"), kLogWritten);

  log.ClearLog();
  EXPECT_TRUE(log.lines().empty());
  log.AddLogLine("Update completed.");
  ASSERT_EQ(log.WriteLogFile(dir.str(), "update.log"), kLogWritten);
  EXPECT_EQ(dir.Read("update.log"), "Update completed.\r\n");
}

TEST(UpdateLogTest, FileThatCannotBeCreatedIsReportedAndNotMade) {
  test::ScratchDir dir;
  UpdateLog log;
  log.AddLogLine("Update Start");
  EXPECT_EQ(log.WriteLogFile(dir.str(), "missing/update.log"), kLogNotCreated);
  EXPECT_EQ(log.WriteLogFile((dir.path() / "absent").string(), "update.log"), kLogNotCreated);
  EXPECT_FALSE(fs::exists(dir.path() / "missing"));
  EXPECT_FALSE(fs::exists(dir.path() / "absent"));
}

// True once a writer has opened the FIFO and gone again: its waiting reader
// then sees a hang-up, which no other open or close can cause.
bool WriterCameAndWent(int reader) {
  pollfd look{reader, POLLIN, 0};
  return ::poll(&look, 1, 0) == 1 && (look.revents & POLLHUP) != 0;
}

// A FIFO with a reader or without one: refused at once, never waited on, and
// refused before it is opened: a reader waiting on it never sees a writer.
TEST(UpdateLogTest, FifoIsRefusedBeforeItIsOpened) {
  test::ScratchDir dir;
  const std::string fifo = (dir.path() / "update.log").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  UpdateLog log;
  log.AddLogLine("Update Start");
  EXPECT_EQ(log.WriteLogFile(dir.str(), "update.log"), kLogNotCreated);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  ASSERT_FALSE(WriterCameAndWent(reader));
  EXPECT_EQ(log.WriteLogFile(dir.str(), "update.log"), kLogNotCreated);
  log.StartLogFile(dir.str(), "update.log");
  EXPECT_FALSE(log.IsFileOpen());
  EXPECT_FALSE(WriterCameAndWent(reader));
  char byte = 0;
  EXPECT_LE(::read(reader, &byte, 1), 0);
  ::close(reader);
  EXPECT_TRUE(fs::is_fifo(fifo));
}

// A file size limit stands in for a full disk: writes past it fail.
TEST(UpdateLogTest, WriteErrorIsReported) {
  test::ScratchDir dir;
  int result = kLogWritten;
  {
    const test::ScopedFileSizeLimit full(16);
    UpdateLog log;
    log.AddLogLine("Update Start");
    log.StartLogFile(dir.str(), "update.log");
    log.AddLogLine("Sb_WriteFlash: Write Error.");
    log.AddLogLine("Update unsuccessful.");
    result = log.FinishLogFile();
  }
  EXPECT_EQ(result, kLogWriteError);
  EXPECT_EQ(dir.Read("update.log").substr(0, 14), "Update Start\r\n");
}

// The file follows the log line by line, so a program killed half way leaves
// a true log; the bytes at the end are those of a log written at once.
TEST(UpdateLogTest, StartedFileHoldsEveryLineAsItIsAdded) {
  test::ScratchDir dir;
  dir.Write("update.log", "Update Start\r\nUpdate completed.\r\n");  // an earlier run's
  UpdateLog log;
  log.AddLogLine("Update Start");
  log.StartLogFile(dir.str(), "update.log");
  EXPECT_TRUE(log.IsFileOpen());
  EXPECT_EQ(dir.Read("update.log"), "Update Start\r\n");
  log.AddLogLine("Sb_Erase: Erase Completed.");
  EXPECT_EQ(dir.Read("update.log"), "Update Start\r\nSb_Erase: Erase Completed.\r\n");
  log.AddLogLine("Update unsuccessful.");
  EXPECT_EQ(log.FinishLogFile(), kLogWritten);
  EXPECT_FALSE(log.IsFileOpen());
  log.AddLogLine("after the end");  // kept in memory, never written
  EXPECT_EQ(dir.Read("update.log"),
            "Update Start\r\nSb_Erase: Erase Completed.\r\nUpdate unsuccessful.\r\n");
}

}  // namespace
}  // namespace qmd
