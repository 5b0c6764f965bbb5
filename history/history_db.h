#pragma once
// Every update this user ran, in one SQLite database: a row written when the
// logger's port opens and kept current as blocks are written, so an update
// cut by a crash or a power cut reads afterwards as interrupted at its block.
// Ended rows never change: each carries a SHA-256 over its content and the
// hash of the row that ended before it (a hash chain), which Verify checks.
//
// Nothing here ever stops an update: every call reports failure by its
// result, and the caller warns once and goes on.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;

namespace qmd::history {

inline constexpr int kSchemaVersion = 1;

// One update. Times are milliseconds since 1970 (UTC).
struct Entry {
  std::int64_t id = 0;  // given by the database
  std::string recordId;  // the report record's id: the same update in both
  std::string runId;
  std::string bench;
  std::string user;
  int port = 0;  // 0: not known
  std::string device;
  std::string location;  // the USB location; empty: not known
  std::string serial;    // empty: none
  std::string usbDevice;  // the USB device's identity now ("bus:device" on Linux)
  std::string boot;       // the system's boot id: a device number means nothing across boots
  std::int64_t pid = 0;   // the process writing the row
  std::int64_t startMs = 0;
  std::optional<std::int64_t> endMs;  // none: not ended (running, or interrupted)
  std::string result = "running";     // running, completed, failed, stopped, not_started
  std::string reason;                 // the report's reason code; empty: none
  std::optional<int> box;
  int blocks = 0;
  std::string versionLabel;  // #PV
  std::string firmwareFile;  // #FN
  std::string crc32;         // eight hex digits; empty: not loaded
  bool dryRun = false;
  std::string signature;  // the package's signature status as the report records it; empty: not known
  std::string hash;       // of an ended row
};

struct Filter {
  std::string serial;       // empty: any
  std::string location;     // empty: any
  std::int64_t sinceMs = 0;  // rows started at or after
  int last = 0;             // at most this many, newest first; 0: all
};

class HistoryDb {
 public:
  ~HistoryDb();
  HistoryDb(const HistoryDb&) = delete;
  HistoryDb& operator=(const HistoryDb&) = delete;

  // Opens or creates the database at `path` (its folder is made). A file that
  // is not a database of this program, or is damaged, is moved aside to
  // "<path>.damaged-<ms>" and a new one started, with `warning` saying so.
  // Null, with `error`, when none can be opened.
  static std::unique_ptr<HistoryDb> Open(const std::string& path, std::string& error,
                                         std::string& warning);

  // The row of an update whose port just opened; its id, or none.
  std::optional<std::int64_t> Begin(const Entry& entry);
  // The blocks written so far.
  bool Progress(std::int64_t id, int blocks);
  // Ends the row with `ended`'s result, reason, box, blocks and end time
  // (and its firmware's label, name and CRC when given), and links it into
  // the hash chain.
  bool End(std::int64_t id, const Entry& ended);

  // Newest first.
  std::vector<Entry> Find(const Filter& filter);
  // The newest row of this logger: by serial when it has one, else by USB location.
  std::optional<Entry> LastOf(const std::string& serial, const std::string& location);
  // A completed row of the USB device `usbDevice` on this boot: the logger is
  // still plugged in since that update.
  std::optional<Entry> CompletedWhilePlugged(const std::string& usbDevice, const std::string& boot);

  // The id of the first ended row whose hash does not match its content and
  // the chain; none when every one matches. False in `ok` when it cannot be read.
  std::optional<std::int64_t> FirstBrokenRow(bool& ok);

  // The highest firmware sequence accepted for a model; none: none yet, or
  // (false in `read`) it could not be read.
  std::optional<std::int64_t> HighestSequence(const std::string& model, bool* read = nullptr);
  // Raises it (never lowers it).
  bool RaiseSequence(const std::string& model, std::int64_t sequence);

 private:
  explicit HistoryDb(sqlite3* db) : db_(db) {}
  sqlite3* db_;
};

// The text an ended row's hash covers, with the chain's previous hash.
std::string ChainedText(const Entry& entry, const std::string& previousHash);

}  // namespace qmd::history
