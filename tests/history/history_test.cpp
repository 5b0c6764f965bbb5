// The history: a row from the port's opening kept current block by block, so
// a killed update reads as interrupted where it was; ended rows chained by
// their hashes, so that a changed byte is found; writers at once losing nothing.

#include <gtest/gtest.h>

#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "history/history_db.h"
#include "tests/support/scratch_dir.h"

namespace qmd::history {
namespace {

// Opens the file through HistoryDb and fails the test on a null handle or on any warning. Callers
// that only need the database created drop the handle at once.
std::unique_ptr<HistoryDb> OpenHistory(const std::string& path) {
  std::string error, warning;
  auto db = HistoryDb::Open(path, error, warning);
  EXPECT_NE(db, nullptr) << error;
  EXPECT_EQ(warning, "");
  return db;
}

// Gives only the fields Begin takes. recordId is built from serial and start time so that many
// rows can be begun. The fixed usbDevice "1:14" and boot "boot-a" are what the
// CompletedWhilePlugged queries later match against.
Entry Started(const std::string& serial, std::int64_t startMs) {
  Entry e;
  e.recordId = "r-" + serial + "-" + std::to_string(startMs);
  e.runId = "run";
  e.bench = "bench-1";
  e.user = "tanaka";
  e.port = 7;
  e.device = "/dev/ttyACM6";
  e.location = "1-1.2";
  e.serial = serial;
  e.usbDevice = "1:14";
  e.boot = "boot-a";
  e.startMs = startMs;
  e.versionLabel = "Ver 2.00";
  e.firmwareFile = "firmware.mot";
  e.crc32 = "5d0e3f1a";
  return e;
}

// Gives only the ending fields. Any result other than "completed" also gets a reason.
Entry Ended(const char* result, int blocks, std::int64_t endMs) {
  Entry e;
  e.result = result;
  e.blocks = blocks;
  e.endMs = endMs;
  if (std::string(result) != "completed") e.reason = "echo_differs";
  return e;
}

Filter BySerial(const std::string& serial) {
  Filter filter;
  filter.serial = serial;
  return filter;
}

// Uses plain sqlite3, outside HistoryDb, so a test can change rows the way a hand edit of the file
// would.
void RawSql(const std::string& path, const char* sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
}

// An update killed (SIGKILL) at block 30: its row says so afterwards.
TEST(HistoryTest, KilledUpdateReadsAsInterruptedAtItsBlock) {
  test::ScratchDir dir;
  const std::string path = dir.File("history.db");
  OpenHistory(path);
  // The child opens its own connection and kills itself with SIGKILL after 30 Progress calls. No
  // End or destructor runs, so the parent sees only what each Progress had already stored.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::string error, warning;
    auto db = HistoryDb::Open(path, error, warning);
    // If Open or Begin fails, the loop never runs, and the parent's check for 30 blocks fails
    // instead.
    const auto id = db ? db->Begin(Started("A101", 1000)) : std::nullopt;
    for (int block = 1; id && block <= 30; ++block) db->Progress(*id, block);
    ::raise(SIGKILL);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  const auto db = OpenHistory(path);
  const auto rows = db->Find({});
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].result, "running");
  EXPECT_FALSE(rows[0].endMs);
  EXPECT_EQ(rows[0].blocks, 30);
  EXPECT_EQ(rows[0].serial, "A101");
}

// One byte changed in an ended row, or a row taken out: verify names it.
TEST(HistoryTest, ChainNamesTheFirstRowThatDoesNotMatch) {
  test::ScratchDir dir;
  const std::string path = dir.File("history.db");
  {
    const auto db = OpenHistory(path);
    // Gives four ended rows with ids 1 to 4, the second one failed at 30 blocks. The SQL cases
    // below refer to these ids.
    for (int i = 1; i <= 4; ++i) {
      const auto id = db->Begin(Started("A10" + std::to_string(i), i * 1000));
      ASSERT_TRUE(id);
      ASSERT_TRUE(db->End(*id, Ended(i == 2 ? "failed" : "completed", i == 2 ? 30 : 60, i * 1000 + 500)));
    }
    // Still running: outside the chain until it ends.
    ASSERT_TRUE(db->Begin(Started("A105", 5000)));
    // FirstBrokenRow returns no row and sets ok when every ended row matches the chain.
    bool ok = false;
    EXPECT_EQ(db->FirstBrokenRow(ok), std::nullopt);
    EXPECT_TRUE(ok);
    // Ended rows never change through the program.
    EXPECT_FALSE(db->End(2, Ended("completed", 60, 9999)));
    EXPECT_TRUE(db->Progress(2, 60));
    EXPECT_EQ(db->Find(BySerial("A102")).at(0).blocks, 30);
  }
  // Each case edits its own copy, so the untouched file is there for the next one. When row 2 is
  // deleted, the first row named is 3, the one after the gap.
  const struct {
    const char* name;
    const char* sql;
    std::int64_t broken;
  } cases[] = {
      {"one byte of a name", "UPDATE updates SET fn = 'firmwarf.mot' WHERE id = 3", 3},
      {"a failure made a success", "UPDATE updates SET result = 'completed' WHERE id = 2", 2},
      {"a row taken out", "DELETE FROM updates WHERE id = 2", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::ScratchDir copy;
    const std::string changed = copy.File("history.db");
    std::filesystem::copy_file(path, changed);
    // Whoever changes the file gets past the program's triggers first.
    RawSql(changed, "DROP TRIGGER ended_rows_stay; DROP TRIGGER ended_rows_kept");
    RawSql(changed, c.sql);
    const auto db = OpenHistory(changed);
    bool ok = false;
    EXPECT_EQ(db->FirstBrokenRow(ok), std::optional<std::int64_t>(c.broken));
  }
}

// Two programs writing 1,000 updates each into one database: every row there,
// and the chain whole.
TEST(HistoryTest, TwoWritersAtOnceLoseNoRow) {
  // Two forked children each run Begin, Progress and End 1000 times on their own connections. A
  // child exits 1 on its first failed call, so exit 0 means every call in it succeeded.
  test::ScratchDir dir;
  const std::string path = dir.File("history.db");
  OpenHistory(path);
  constexpr int kEach = 1000;
  pid_t children[2];
  for (int who = 0; who < 2; ++who) {
    children[who] = ::fork();
    ASSERT_GE(children[who], 0);
    if (children[who] == 0) {
      std::string error, warning;
      auto db = HistoryDb::Open(path, error, warning);
      bool ok = db != nullptr;
      for (int i = 0; i < kEach && ok; ++i) {
        const auto id = db->Begin(Started("W" + std::to_string(who), i));
        ok = id && db->Progress(*id, 1) && db->End(*id, Ended("completed", 60, i + 1));
      }
      ::_exit(ok ? 0 : 1);
    }
  }
  for (const pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  // Expects all 2000 rows, 1000 of them from the second writer, and a whole chain.
  const auto db = OpenHistory(path);
  EXPECT_EQ(db->Find({}).size(), 2u * kEach);
  EXPECT_EQ(db->Find(BySerial("W1")).size(), std::size_t{kEach});
  bool ok = false;
  EXPECT_EQ(db->FirstBrokenRow(ok), std::nullopt);
  EXPECT_TRUE(ok);
}

// 4096 'x' bytes are not an SQLite file. Open still returns a handle, with a warning, and keeps
// the old bytes unchanged in exactly one "history.db.damaged-" file beside it.
TEST(HistoryTest, DamagedFileIsMovedAsideAndANewOneBegins) {
  test::ScratchDir dir;
  const std::string path = dir.File("history.db");
  test::WriteFile(path, std::string(4096, 'x'));
  std::string error, warning;
  const auto db = HistoryDb::Open(path, error, warning);
  ASSERT_NE(db, nullptr) << error;
  EXPECT_NE(warning.find("moved aside"), std::string::npos) << warning;
  EXPECT_TRUE(db->Begin(Started("A101", 1)));
  int aside = 0;
  for (const auto& file : std::filesystem::directory_iterator(dir.path())) {
    if (file.path().filename().string().starts_with("history.db.damaged-")) {
      ++aside;
      EXPECT_EQ(test::ReadFile(file.path()), std::string(4096, 'x'));
    }
  }
  EXPECT_EQ(aside, 1);
}

// A schema_version above the program's own makes Open return null, with an error about a newer
// version.
TEST(HistoryTest, NewerSchemaIsLeftAlone) {
  test::ScratchDir dir;
  const std::string path = dir.File("history.db");
  OpenHistory(path);
  RawSql(path, "UPDATE meta SET value = '99' WHERE key = 'schema_version'");
  std::string error, warning;
  EXPECT_EQ(HistoryDb::Open(path, error, warning), nullptr);
  EXPECT_NE(error.find("newer version"), std::string::npos) << error;
}

// LastOf matches on serial first, so the location "9-9" does not stop A101 being found. With an
// empty serial it matches on location, and finds row b even though b never ended.
TEST(HistoryTest, LoggerFoundBySerialElseLocationAndWhilePlugged) {
  test::ScratchDir dir;
  const auto db = OpenHistory(dir.File("history.db"));
  Entry noSerial = Started("", 1000);
  noSerial.location = "1-1.4";
  const auto a = db->Begin(Started("A101", 2000));
  const auto b = db->Begin(noSerial);
  ASSERT_TRUE(a && b);
  ASSERT_TRUE(db->End(*a, Ended("completed", 60, 2500)));
  EXPECT_EQ(db->LastOf("A101", "9-9")->id, *a);
  EXPECT_EQ(db->LastOf("", "1-1.4")->id, *b);
  EXPECT_FALSE(db->LastOf("A999", ""));
  // The same USB device on the same boot: still plugged in since it completed.
  EXPECT_EQ(db->CompletedWhilePlugged("1:14", "boot-a")->id, *a);
  EXPECT_FALSE(db->CompletedWhilePlugged("1:15", "boot-a"));  // plugged in again
  EXPECT_FALSE(db->CompletedWhilePlugged("1:14", "boot-b"));  // the machine restarted
}

// A lower RaiseSequence call still returns true but leaves the floor at 5. A name never raised has
// no value.
TEST(HistoryTest, SequenceFloorOnlyRises) {
  test::ScratchDir dir;
  const auto db = OpenHistory(dir.File("history.db"));
  EXPECT_EQ(db->HighestSequence("QMD-318"), std::nullopt);
  EXPECT_TRUE(db->RaiseSequence("QMD-318", 5));
  EXPECT_TRUE(db->RaiseSequence("QMD-318", 3));
  EXPECT_EQ(db->HighestSequence("QMD-318"), std::optional<std::int64_t>(5));
  EXPECT_EQ(db->HighestSequence("QMD-319"), std::nullopt);
}

}  // namespace
}  // namespace qmd::history
