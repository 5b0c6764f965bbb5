/*
 * Keeps update history in one SQLite file. Open makes the folder and file, checks and sets the
 * schema version, and moves a damaged file aside to start afresh. Begin inserts a running row,
 * Progress rewrites its block count, and End, in one immediate transaction, fills in the outcome
 * and links the row into a hash chain numbered by the chain column. FirstBrokenRow walks that
 * chain in order, recomputing each hash from ChainedText and the previous hash. Schema triggers
 * refuse any change or removal of a row once its hash is set, and sequence_floor keeps a per-model
 * highest sequence.
 */
#include "history/history_db.h"

#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <utility>

#include "base/file_open.h"
#include "signing/digest.h"

namespace qmd::history {
namespace {

// How long sqlite3_busy_timeout lets a statement wait for another connection's lock before it
// gives up as busy.
constexpr int kBusyTimeoutMs = 5000;

// Every statement is IF NOT EXISTS, so Prepare can run the whole text at each open without
// touching existing data. The triggers key on a non-null hash, so a running row, whose hash is
// NULL, can still be updated or deleted.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS updates(
  id INTEGER PRIMARY KEY,
  record_id TEXT NOT NULL, run_id TEXT NOT NULL, bench TEXT NOT NULL, user TEXT NOT NULL,
  port INTEGER NOT NULL, device TEXT NOT NULL, location TEXT NOT NULL, serial TEXT NOT NULL,
  usb_device TEXT NOT NULL, boot TEXT NOT NULL, pid INTEGER NOT NULL,
  start_ms INTEGER NOT NULL, end_ms INTEGER,
  result TEXT NOT NULL, reason TEXT NOT NULL, box INTEGER, blocks INTEGER NOT NULL,
  pv TEXT NOT NULL, fn TEXT NOT NULL, crc32 TEXT NOT NULL, dry_run INTEGER NOT NULL,
  signature TEXT NOT NULL,
  chain INTEGER UNIQUE, hash TEXT);
CREATE INDEX IF NOT EXISTS updates_serial ON updates(serial, start_ms);
CREATE INDEX IF NOT EXISTS updates_location ON updates(location, start_ms);
CREATE INDEX IF NOT EXISTS updates_usb ON updates(usb_device, boot);
CREATE TABLE IF NOT EXISTS sequence_floor(model TEXT PRIMARY KEY, highest INTEGER NOT NULL);
-- An ended row is evidence: it never changes, and it stays.
CREATE TRIGGER IF NOT EXISTS ended_rows_stay BEFORE UPDATE ON updates
  WHEN OLD.hash IS NOT NULL BEGIN SELECT RAISE(ABORT, 'an ended row never changes'); END;
CREATE TRIGGER IF NOT EXISTS ended_rows_kept BEFORE DELETE ON updates
  WHEN OLD.hash IS NOT NULL BEGIN SELECT RAISE(ABORT, 'an ended row is never removed'); END;
)sql";

// ReadEntry reads these by position, 0 to 23; FirstBrokenRow appends chain after them as column
// 24.
constexpr const char* kColumns =
    "id, record_id, run_id, bench, user, port, device, location, serial, usb_device, boot, pid, "
    "start_ms, end_ms, result, reason, box, blocks, pv, fn, crc32, dry_run, signature, hash";

// Owns one prepared statement and finalizes it on destruction; a failed prepare leaves statement_
// null, and Step then returns SQLITE_ERROR instead of stepping.
class Statement {
 public:
  // A length of -1 makes SQLite read the SQL up to its terminating NUL.
  Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr); }
  ~Statement() { sqlite3_finalize(statement_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool ok() const { return statement_ != nullptr; }
  Statement& Bind(int at, const std::string& text) {
    // SQLITE_TRANSIENT makes SQLite copy the text, so the string may be freed before Step runs.
    sqlite3_bind_text(statement_, at, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Statement& Bind(int at, std::int64_t value) {
    sqlite3_bind_int64(statement_, at, value);
    return *this;
  }
  // An empty optional binds SQL NULL, which end_ms and box hold for rows without them.
  Statement& Bind(int at, std::optional<std::int64_t> value) {
    if (value) return Bind(at, *value);
    sqlite3_bind_null(statement_, at);
    return *this;
  }
  // SQLITE_ROW, SQLITE_DONE or an error.
  int Step() { return statement_ != nullptr ? sqlite3_step(statement_) : SQLITE_ERROR; }
  // Only for statements that return no rows: a returned row counts as failure.
  bool Run() { return Step() == SQLITE_DONE; }

  std::string Text(int column) const {
    const auto* text = sqlite3_column_text(statement_, column);
    // The byte count gives the length, so text with embedded NULs is kept whole; a NULL column
    // reads as an empty string.
    return text != nullptr ? std::string(reinterpret_cast<const char*>(text),
                                         static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)))
                           : std::string();
  }
  std::int64_t Int(int column) const { return sqlite3_column_int64(statement_, column); }
  bool IsNull(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }

 private:
  sqlite3_stmt* statement_ = nullptr;
};

// sqlite3_exec runs every statement in the text in turn, which is how the whole schema goes in one
// call; no error text is kept.
bool Exec(sqlite3* db, const char* sql) {
  return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// A short write transaction: taken at once (IMMEDIATE), so two writers wait
// on the busy timeout instead of failing half way.
class WriteTransaction {
 public:
  // begun_ is false when another writer keeps the lock past the busy timeout; callers check
  // begun() before writing.
  explicit WriteTransaction(sqlite3* db) : db_(db), begun_(Exec(db, "BEGIN IMMEDIATE")) {}
  ~WriteTransaction() {
    // Any return before Commit rolls back, so a half-done Prepare or End leaves nothing behind.
    if (begun_ && !committed_) Exec(db_, "ROLLBACK");
  }
  WriteTransaction(const WriteTransaction&) = delete;
  WriteTransaction& operator=(const WriteTransaction&) = delete;
  bool begun() const { return begun_; }
  // committed_ stays false when COMMIT fails, so the destructor then rolls back.
  bool Commit() { return committed_ = begun_ && Exec(db_, "COMMIT"); }

 private:
  sqlite3* db_;
  bool begun_;
  bool committed_ = false;
};

// NULL end_ms and box stay empty optionals rather than reading as 0.
Entry ReadEntry(const Statement& row) {
  Entry e;
  e.id = row.Int(0);
  e.recordId = row.Text(1);
  e.runId = row.Text(2);
  e.bench = row.Text(3);
  e.user = row.Text(4);
  e.port = static_cast<int>(row.Int(5));
  e.device = row.Text(6);
  e.location = row.Text(7);
  e.serial = row.Text(8);
  e.usbDevice = row.Text(9);
  e.boot = row.Text(10);
  e.pid = row.Int(11);
  e.startMs = row.Int(12);
  if (!row.IsNull(13)) e.endMs = row.Int(13);
  e.result = row.Text(14);
  e.reason = row.Text(15);
  if (!row.IsNull(16)) e.box = static_cast<int>(row.Int(16));
  e.blocks = static_cast<int>(row.Int(17));
  e.versionLabel = row.Text(18);
  e.firmwareFile = row.Text(19);
  e.crc32 = row.Text(20);
  e.dryRun = row.Int(21) != 0;
  e.signature = row.Text(22);
  e.hash = row.Text(23);
  return e;
}

// Fields "ab" and "" append "2:ab;0:;".
void AppendField(std::string& text, const std::string& field) {
  // Length-prefixed: no field's content can pass for a boundary.
  text += std::to_string(field.size());
  text += ':';
  text += field;
  text += ';';
}

// SQLite may hand back a handle even when opening fails, so it is closed before returning null.
sqlite3* OpenFile(const std::string& path) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
      SQLITE_OK) {
    sqlite3_close(db);
    return nullptr;
  }
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  return db;
}

// "" when the database is this program's, at a version it reads (migrated
// when older); otherwise what is wrong with it.
std::string Prepare(sqlite3* db) {
  // Reading the schema is the first touch of the file: a file that is no
  // database fails here. Not a whole check of every page: that reads the
  // whole file, seconds for a long history, at every update and every look.
  {
    Statement check(db, "SELECT count(*) FROM sqlite_master");
    if (!check.ok() || check.Step() != SQLITE_ROW) return "damaged";
  }
  // WAL lets readers go on while one connection writes; NORMAL sync keeps the file consistent
  // after a crash in WAL mode.
  if (!Exec(db, "PRAGMA journal_mode=WAL") || !Exec(db, "PRAGMA synchronous=NORMAL")) {
    return "cannot be written";
  }
  // Taken before the version is read, so two programs opening at once cannot both create or
  // migrate.
  WriteTransaction transaction(db);
  if (!transaction.begun()) return "cannot be written";
  {
    // strtoll reads a non-numeric value as 0, so only a higher number refuses the file.
    Statement version(db, "SELECT value FROM meta WHERE key = 'schema_version'");
    // Not prepared: no meta table yet, a new database.
    if (version.ok() && version.Step() == SQLITE_ROW &&
        std::strtoll(version.Text(0).c_str(), nullptr, 10) > kSchemaVersion) {
      return "written by a newer version of this program";
    }
  }
  // A failure here returns before Commit, so the transaction rolls back.
  if (!Exec(db, kSchema)) return "damaged";
  // Version 1 is the first: later versions add their steps here, each from the one before.
  Statement set(db, "INSERT OR REPLACE INTO meta(key, value) VALUES('schema_version', ?1)");
  // Written at every open, so an older database's version is raised to kSchemaVersion.
  if (!set.Bind(1, std::to_string(kSchemaVersion)).Run()) return "cannot be written";
  return transaction.Commit() ? "" : "cannot be written";
}

// SHA-256 by the same library that checks packages, as lower-case hex.
std::string ChainDigest(const std::string& text) {
  return HexOf(Sha256Of(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())));
}

}  // namespace

// previousHash comes first, so each hash depends on every earlier ended row; a missing endMs or
// box becomes an empty field, and id, pid and the hash itself are left out.
std::string ChainedText(const Entry& e, const std::string& previousHash) {
  std::string text;
  for (const std::string& field :
       {previousHash, e.recordId, e.runId, e.bench, e.user, std::to_string(e.port), e.device,
        e.location, e.serial, e.usbDevice, e.boot, std::to_string(e.startMs),
        e.endMs ? std::to_string(*e.endMs) : std::string(), e.result, e.reason,
        e.box ? std::to_string(*e.box) : std::string(), std::to_string(e.blocks), e.versionLabel,
        e.firmwareFile, e.crc32, std::string(e.dryRun ? "1" : "0"), e.signature}) {
    AppendField(text, field);
  }
  return text;
}

HistoryDb::~HistoryDb() { sqlite3_close(db_); }

std::unique_ptr<HistoryDb> HistoryDb::Open(const std::string& path, std::string& error,
                                           std::string& warning) {
  std::error_code ignored;
  // Errors are ignored here: a folder that cannot be made shows up as the open failing.
  std::filesystem::create_directories(PathFromUtf8(path).parent_path(), ignored);
  sqlite3* db = OpenFile(path);
  std::string wrong = db != nullptr ? Prepare(db) : "cannot be opened";
  // Only "damaged" is moved aside; a newer-version or unwritable file stays in place and ends as
  // an error.
  if (wrong == "damaged") {
    sqlite3_close(db);
    db = nullptr;
    // Kept for whoever wants to look into it; the history goes on in a new file.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
    // The millisecond suffix keeps earlier moved-aside files from being overwritten.
    const std::string aside = path + ".damaged-" + std::to_string(ms);
    std::error_code moved;
    std::filesystem::rename(PathFromUtf8(path), PathFromUtf8(aside), moved);
    // The old WAL and shared-memory files are removed so the new database starts without them.
    for (const char* part : {"-wal", "-shm"}) {
      std::filesystem::remove(PathFromUtf8(path + part), ignored);
    }
    // When the rename fails, wrong stays "damaged" and Open returns an error.
    if (!moved) {
      warning = path + " was damaged; moved aside to " + aside + ", a new history begins";
      db = OpenFile(path);
      wrong = db != nullptr ? Prepare(db) : "cannot be opened";
    }
  }
  // db may be null here, which sqlite3_close accepts.
  if (!wrong.empty()) {
    sqlite3_close(db);
    error = path + ": " + wrong;
    return nullptr;
  }
  // The constructor is private, hence new rather than make_unique.
  return std::unique_ptr<HistoryDb>(new HistoryDb(db));
}

// The row starts as 'running' with empty reason and NULL end, chain and hash, so it stays
// changeable until End.
std::optional<std::int64_t> HistoryDb::Begin(const Entry& e) {
  Statement insert(db_,
                   "INSERT INTO updates(record_id, run_id, bench, user, port, device, location, "
                   "serial, usb_device, boot, pid, start_ms, result, reason, blocks, pv, fn, "
                   "crc32, dry_run, signature) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, "
                   "?11, ?12, 'running', '', ?13, ?14, ?15, ?16, ?17, ?18)");
  insert.Bind(1, e.recordId).Bind(2, e.runId).Bind(3, e.bench).Bind(4, e.user);
  insert.Bind(5, std::int64_t{e.port}).Bind(6, e.device).Bind(7, e.location).Bind(8, e.serial);
  insert.Bind(9, e.usbDevice).Bind(10, e.boot).Bind(11, e.pid).Bind(12, e.startMs);
  insert.Bind(13, std::int64_t{e.blocks}).Bind(14, e.versionLabel).Bind(15, e.firmwareFile);
  insert.Bind(16, e.crc32).Bind(17, std::int64_t{e.dryRun ? 1 : 0}).Bind(18, e.signature);
  // On failure, such as a busy timeout, the caller gets no id and goes on.
  if (!insert.Run()) return std::nullopt;
  // The last rowid is per connection, so another process's insert is not returned here.
  return sqlite3_last_insert_rowid(db_);
}

bool HistoryDb::Progress(std::int64_t id, int blocks) {
  // hash IS NULL keeps ended rows out of reach; an unknown or ended id changes nothing yet still
  // returns true.
  Statement update(db_, "UPDATE updates SET blocks = ?2 WHERE id = ?1 AND hash IS NULL");
  return update.Bind(1, id).Bind(2, std::int64_t{blocks}).Run();
}

bool HistoryDb::End(std::int64_t id, const Entry& ended) {
  // The write lock is held from reading MAX(chain) to writing the row, so two processes cannot
  // take the same chain number.
  WriteTransaction transaction(db_);
  if (!transaction.begun()) return false;
  Statement read(db_, (std::string("SELECT ") + kColumns + " FROM updates WHERE id = ?1").c_str());
  if (read.Bind(1, id).Step() != SQLITE_ROW) return false;
  Entry entry = ReadEntry(read);
  // An ended row is left as it is; returning here rolls back.
  if (!entry.hash.empty()) return false;
  // Starts from the stored row, so the hash also covers the columns Begin wrote.
  entry.result = ended.result;
  entry.reason = ended.reason;
  entry.box = ended.box;
  entry.blocks = ended.blocks;
  entry.endMs = ended.endMs;
  // What was known only later (the firmware loads after the port opened).
  if (!ended.versionLabel.empty()) entry.versionLabel = ended.versionLabel;
  if (!ended.firmwareFile.empty()) entry.firmwareFile = ended.firmwareFile;
  if (!ended.crc32.empty()) entry.crc32 = ended.crc32;
  // With rows chained 1 to 4, the new row gets 5 and hashes over row 4's hash; with none, it gets
  // 1 and an empty previous hash.
  Statement last(db_, "SELECT chain, hash FROM updates WHERE chain = (SELECT MAX(chain) FROM updates)");
  std::int64_t chain = 1;
  std::string previous;
  if (last.Step() == SQLITE_ROW) {
    chain = last.Int(0) + 1;
    previous = last.Text(1);
  }
  const std::string hash = ChainDigest(ChainedText(entry, previous));
  Statement update(db_,
                   "UPDATE updates SET result = ?2, reason = ?3, box = ?4, blocks = ?5, "
                   "end_ms = ?6, chain = ?7, hash = ?8, pv = ?9, fn = ?10, crc32 = ?11 "
                   "WHERE id = ?1");
  update.Bind(1, id).Bind(2, entry.result).Bind(3, entry.reason);
  update.Bind(4, entry.box ? std::optional<std::int64_t>(*entry.box) : std::nullopt);
  update.Bind(5, std::int64_t{entry.blocks}).Bind(6, entry.endMs).Bind(7, chain).Bind(8, hash);
  update.Bind(9, entry.versionLabel).Bind(10, entry.firmwareFile).Bind(11, entry.crc32);
  // Commits only after the update succeeds; otherwise the destructor rolls back.
  return update.Run() && transaction.Commit();
}

std::vector<Entry> HistoryDb::Find(const Filter& filter) {
  // Parameter numbers are fixed per filter, so ?2 to ?4 appear only with their clause and each
  // Bind below checks the same condition.
  std::string sql = std::string("SELECT ") + kColumns + " FROM updates WHERE start_ms >= ?1";
  if (!filter.serial.empty()) sql += " AND serial = ?2";
  if (!filter.location.empty()) sql += " AND location = ?3";
  // id orders rows that started in the same millisecond.
  sql += " ORDER BY start_ms DESC, id DESC";
  // last at 0 or below means no limit.
  if (filter.last > 0) sql += " LIMIT ?4";
  Statement find(db_, sql.c_str());
  find.Bind(1, filter.sinceMs);
  if (!filter.serial.empty()) find.Bind(2, filter.serial);
  if (!filter.location.empty()) find.Bind(3, filter.location);
  if (filter.last > 0) find.Bind(4, std::int64_t{filter.last});
  std::vector<Entry> found;
  while (find.Step() == SQLITE_ROW) found.push_back(ReadEntry(find));
  // Reading stops at the first step that is not a row, so an error returns the rows read so far.
  return found;
}

std::optional<Entry> HistoryDb::LastOf(const std::string& serial, const std::string& location) {
  Filter filter;
  filter.last = 1;
  // Serial wins over location: with both given, only serial is searched; with neither, nothing is.
  if (!serial.empty()) {
    filter.serial = serial;
  } else if (!location.empty()) {
    filter.location = location;
  } else {
    return std::nullopt;
  }
  std::vector<Entry> found = Find(filter);
  if (found.empty()) return std::nullopt;
  return std::move(found.front());
}

std::optional<Entry> HistoryDb::CompletedWhilePlugged(const std::string& usbDevice,
                                                      const std::string& boot) {
  // A device number means nothing without its boot, so both must be known.
  if (usbDevice.empty() || boot.empty()) return std::nullopt;
  // Dry runs are left out; the newest end comes first.
  Statement find(db_, (std::string("SELECT ") + kColumns +
                       " FROM updates WHERE usb_device = ?1 AND boot = ?2 AND result = "
                       "'completed' AND dry_run = 0 ORDER BY end_ms DESC LIMIT 1")
                          .c_str());
  find.Bind(1, usbDevice).Bind(2, boot);
  if (find.Step() != SQLITE_ROW) return std::nullopt;
  return ReadEntry(find);
}

// Walks ended rows by chain, expecting 1, 2, 3 and so on, and recomputes each hash from the row
// and the previous hash.
std::optional<std::int64_t> HistoryDb::FirstBrokenRow(bool& ok) {
  Statement rows(db_, (std::string("SELECT ") + kColumns +
                       ", chain FROM updates WHERE chain IS NOT NULL ORDER BY chain")
                          .c_str());
  // ok first says whether the query prepared.
  ok = rows.ok();
  std::string previous;
  std::int64_t expectedChain = 1;
  int step = SQLITE_ROW;
  while ((step = rows.Step()) == SQLITE_ROW) {
    const Entry entry = ReadEntry(rows);
    // A row taken out of the chain breaks it at the next one.
    if (rows.Int(24) != expectedChain++ || ChainDigest(ChainedText(entry, previous)) != entry.hash) {
      // With chains 1, 2, 4, the row numbered 4 meets expectedChain 3, so its id is returned.
      return entry.id;
    }
    previous = entry.hash;
  }
  // A step error also ends the loop: ok turns false and no row is named.
  ok = ok && step == SQLITE_DONE;
  return std::nullopt;
}

std::optional<std::int64_t> HistoryDb::HighestSequence(const std::string& model, bool* read) {
  Statement find(db_, "SELECT highest FROM sequence_floor WHERE model = ?1");
  const int step = find.Bind(1, model).Step();
  // SQLITE_DONE means the model has no row yet, which still counts as read.
  if (read != nullptr) *read = step == SQLITE_ROW || step == SQLITE_DONE;
  if (step != SQLITE_ROW) return std::nullopt;
  return find.Int(0);
}

bool HistoryDb::RaiseSequence(const std::string& model, std::int64_t sequence) {
  // MAX keeps the larger value: stored 7, raising with 5 keeps 7, and raising with 9 stores 9.
  Statement raise(db_,
                  "INSERT INTO sequence_floor(model, highest) VALUES(?1, ?2) ON CONFLICT(model) "
                  "DO UPDATE SET highest = MAX(highest, excluded.highest)");
  return raise.Bind(1, model).Bind(2, sequence).Run();
}

}  // namespace qmd::history
