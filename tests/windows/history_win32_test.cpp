// The history as the Windows build keeps it: SQLite compiled in, its file
// named in UTF-8 and opened in UTF-16, WAL and locking through the Win32 VFS.

#include <windows.h>

#include <sqlite3.h>

#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "history/history_db.h"
#include "history/history_place.h"
#include "win_test_support.h"

namespace qmd::history {
namespace {

namespace fs = std::filesystem;
using test::Utf8;

Entry Started(const std::string& serial, std::int64_t startMs) {
  Entry e;
  e.recordId = "r-" + serial + "-" + std::to_string(startMs);
  e.runId = "run";
  e.port = 5;
  e.device = "COM5";
  e.location = "Port_#0005.Hub_#0001";
  e.serial = serial;
  e.startMs = startMs;
  e.versionLabel = "Ver 2.00";
  return e;
}

Entry Completed(std::int64_t endMs) {
  Entry e;
  e.result = "completed";
  e.blocks = 60;
  e.endMs = endMs;
  return e;
}

std::string JournalMode(const fs::path& file) {
  sqlite3* db = nullptr;
  std::string mode;
  if (sqlite3_open_v2(Utf8(file).c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW) {
      mode = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    }
    sqlite3_finalize(statement);
  }
  sqlite3_close(db);
  return mode;
}

// Two writers at once, each on its own connection, in a folder with a
// Japanese name that does not exist yet: every row kept, the chain whole.
TEST(HistoryWin32, TwoWritersInAJapaneseFolderLoseNoRow) {
  test::WideScratchDir dir(L"履歴");
  const fs::path file = dir.path() / L"新しい フォルダ" / L"history.db";
  constexpr int kEach = 200;
  std::array<bool, 2> ok{};
  std::array<std::thread, 2> writers;
  for (int who = 0; who < 2; ++who) {
    writers[who] = std::thread([&, who] {
      std::string error, warning;
      const auto db = HistoryDb::Open(Utf8(file), error, warning);
      bool fine = db != nullptr;
      for (int i = 0; i < kEach && fine; ++i) {
        const auto id = db->Begin(Started("W" + std::to_string(who), i));
        fine = id && db->Progress(*id, 30) && db->End(*id, Completed(i + 1));
      }
      ok[who] = fine;
    });
  }
  for (std::thread& writer : writers) writer.join();
  EXPECT_TRUE(ok[0]);
  EXPECT_TRUE(ok[1]);
  ASSERT_TRUE(fs::exists(file));

  std::string error, warning;
  const auto db = HistoryDb::Open(Utf8(file), error, warning);
  ASSERT_NE(db, nullptr) << error;
  EXPECT_EQ(warning, "");
  EXPECT_EQ(db->Find({}).size(), 2u * kEach);
  bool read = false;
  EXPECT_EQ(db->FirstBrokenRow(read), std::nullopt);
  EXPECT_TRUE(read);
  EXPECT_EQ(JournalMode(file), "wal");
}

// The user's own history lies in %LOCALAPPDATA%, whose folder is made.
TEST(HistoryWin32, DefaultPlaceIsUnderLocalAppData) {
  test::WideScratchDir dir(L"ローカル");
  wchar_t saved[MAX_PATH];
  const DWORD savedLength = GetEnvironmentVariableW(L"LOCALAPPDATA", saved, MAX_PATH);
  ASSERT_TRUE(SetEnvironmentVariableW(L"LOCALAPPDATA", dir.path().c_str()));
  const std::string path = DefaultHistoryPath();
  {
    std::string error, warning;
    const auto db = HistoryDb::Open(path, error, warning);
    EXPECT_NE(db, nullptr) << error;
    if (db) {
      EXPECT_TRUE(db->Begin(Started("D1", 1)).has_value());
    }
  }
  SetEnvironmentVariableW(L"LOCALAPPDATA", savedLength > 0 && savedLength < MAX_PATH ? saved : nullptr);
  EXPECT_EQ(path, Utf8(dir.path()) + "\\qmd318-updater\\history.db");
  EXPECT_TRUE(fs::is_regular_file(dir.path() / L"qmd318-updater" / L"history.db"));
}

}  // namespace
}  // namespace qmd::history
