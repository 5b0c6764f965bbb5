// What the history costs and how fast it answers.
//
// 1. A whole update with the history against the same update without it: the
//    Update command the front ends run, with the history's row begun as the
//    port opens, kept current at each block and ended from the update's
//    record, as the dialog and `qmd318 update` keep it (opened for each
//    update, as the dialog opens it). The emulated logger
//    runs in memory on a manual clock, so the update takes only the CPU it
//    needs: the difference is the history's whole cost, which is then set
//    against the real update's fixed pauses too.
// 2. `qmd318 history --serial S` over a database of 1,000,000 rows, made in
//    one transaction.
//
//   history_bench [--rounds N] [--rows N] [FOLDER]

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/who_where.h"
#include "benchmarks/spawn_child.h"
#include "history/history_db.h"
#include "history/update_history.h"
#include "tests/support/firmware_files.h"
#include "tests/support/memory_port_access.h"
#include "tests/support/scratch_dir.h"
#include "update/update_command.h"
#include "update/update_record.h"

namespace {

using Clock = std::chrono::steady_clock;

// The fixed pauses of a real whole update (as update_bench has them).
constexpr double kRealUpdateMs = 200 + 200 + 100 + 1000 + 60 * (1 + 100 + 1000 + 100);

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Every question answered Yes, the pauses on the manual clock, the blocks to the history.
class BenchUi final : public qmd::UiServices {
 public:
  BenchUi(qmd::ManualClock& clock, qmd::HistoryPortAccess& access)
      : clock_(clock), access_(access) {}
  qmd::BoxAnswer MessageBox(std::uint16_t, std::string_view, std::string_view, qmd::BoxIcon,
                            qmd::BoxButtons buttons) override {
    return buttons == qmd::BoxButtons::Ok ? qmd::BoxAnswer::Ok : qmd::BoxAnswer::Yes;
  }
  qmd::BoxAnswer FrameworkMessageBox(std::string_view, qmd::BoxButtons buttons) override {
    return buttons == qmd::BoxButtons::Ok ? qmd::BoxAnswer::Ok : qmd::BoxAnswer::Yes;
  }
  void SetWindowCaption(std::string_view) override {}
  void SetControlText(int, std::string_view) override {}
  void EnableControl(int, bool) override {}
  void SetProgressRange(int, int) override {}
  void SetProgressPos(int) override {}
  void StartTimer(int, int) override {}
  void StopTimer(int) override {}
  void DispatchPendingEvents() override {}
  void Pause(std::uint32_t ms) override { clock_.SleepMs(ms); }
  void HoldMachineAwake(bool) override {}
  void StepReached(qmd::UpdateStep step, int blocksDone) override {
    if (step == qmd::UpdateStep::BlockWritten) access_.Progress(blocksDone);
  }

 private:
  qmd::ManualClock& clock_;
  qmd::HistoryPortAccess& access_;
};

// One whole update, with the history at `db` when it is not empty (opened
// for the update, as the dialog opens it); its wall time in ms.
double OneUpdate(const std::filesystem::path& dir, const std::string& db, bool& completed,
                 bool& warned) {
  qmd::ManualClock clock;
  qmd::LoggerModel logger;
  qmd::UpdaterState state;
  qmd::ControlSettings settings;
  std::int32_t updateInProgress = 0;
  const auto start = Clock::now();
  const std::unique_ptr<qmd::UpdateHistory> history =
      db.empty() ? nullptr
                 : qmd::UpdateHistory::Open(db, qmd::ThisRun(std::nullopt),
                                            [&warned](const std::string& text) {
                                              warned = true;
                                              std::fprintf(stderr, "history: %s\n", text.c_str());
                                            });
  if (!db.empty() && !history) warned = true;
  qmd::test::MemoryPortAccess ports(logger, clock, qmd::LinkServices{&clock, {}});
  qmd::HistoryPortAccess access(
      ports, history.get(),
      [&](int portNumber) {
        qmd::HistoryStart row;
        row.portNumber = portNumber;
        row.device = "/dev/ttyACM0";
        row.where = {static_cast<std::uint16_t>(portNumber), "1-1.2", "QMD0042", "1:7"};
        row.versionLabel = settings.versionLabel;
        row.firmwareFile = settings.firmwareFileName;
        return row;
      },
      qmd::RandomId());
  BenchUi ui(clock, access);
  qmd::UpdateSession session{ui, state, settings, dir.string(), updateInProgress, access};
  const qmd::UpdateOutcome outcome = qmd::RunUpdateCommand(session);
  qmd::ReportRecord record = qmd::RecordOfUpdate(outcome, state, settings, {});
  record.end = std::chrono::system_clock::now();
  record.crc32 = qmd::WrittenFirmwareCrc(outcome, state);
  access.End(record);
  completed = outcome.result == qmd::UpdateResult::Completed;
  return MsSince(start);
}

int CompareUpdates(const std::filesystem::path& work, int rounds) {
  const std::filesystem::path dir = work / "package";
  std::filesystem::create_directories(dir);
  qmd::test::WriteProgramDir(dir, qmd::test::FirmwareBytes());
  const std::string db = (work / "updates.db").string();
  bool warned = false;
  std::vector<double> without, with;
  bool completed = true;
  // One of each first, not counted: files and caches warm for both.
  for (int round = -1; round < rounds; ++round) {
    bool ok = false;
    const double a = OneUpdate(dir, {}, ok, warned);
    completed = completed && ok;
    const double b = OneUpdate(dir, db, ok, warned);
    completed = completed && ok;
    if (round < 0) continue;
    without.push_back(a);
    with.push_back(b);
  }
  if (!completed || warned) {
    std::fputs("history_bench: an update did not complete, or the history was not written\n",
               stderr);
    return 1;
  }
  std::vector<double> added;
  for (std::size_t i = 0; i < with.size(); ++i) added.push_back(with[i] - without[i]);
  const double plain = Median(without);
  const double kept = Median(with);
  const double cost = Median(added);
  std::printf("whole update at full speed (in memory, manual clock), %d paired rounds, medians:\n",
              rounds);
  std::printf("  without the history  %.2f ms\n", plain);
  std::printf("  with the history     %.2f ms\n", kept);
  std::printf("  the history adds     %.2f ms an update (%.1f %% at full speed)\n", cost,
              100.0 * cost / plain);
  std::printf("  against a real update's %.1f s of fixed pauses: %.4f %%\n", kRealUpdateMs / 1000,
              100.0 * cost / kRealUpdateMs);
  return 0;
}

bool Exec(sqlite3* db, const char* sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &error) == SQLITE_OK) return true;
  std::fprintf(stderr, "history_bench: %s\n", error != nullptr ? error : "sqlite");
  sqlite3_free(error);
  return false;
}

// `rows` ended updates over 5,000 loggers, in one transaction.
bool MakeDatabase(const std::string& path, int rows) {
  {
    std::string error, warning;
    if (!qmd::history::HistoryDb::Open(path, error, warning)) {
      std::fprintf(stderr, "history_bench: %s\n", error.c_str());
      return false;
    }
  }
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) return false;
  const std::unique_ptr<sqlite3, int (*)(sqlite3*)> closer(db, sqlite3_close);
  // Made once and thrown away: each page written once, straight to the file
  // (the history sets its own journal again when it next opens the file).
  if (!Exec(db, "PRAGMA journal_mode=OFF") || !Exec(db, "PRAGMA synchronous=OFF") ||
      !Exec(db, "PRAGMA cache_size=-262144") || !Exec(db, "BEGIN")) {
    return false;
  }
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db,
                     "INSERT INTO updates(record_id, run_id, bench, user, port, device, location, "
                     "serial, usb_device, boot, pid, start_ms, end_ms, result, reason, blocks, pv, "
                     "fn, crc32, dry_run, signature, hash) VALUES(?1, 'run', 'bench-1', 'tech', 7, "
                     "'/dev/ttyACM0', ?2, ?3, '1:7', 'boot', 1, ?4, ?5, 'completed', '', 60, "
                     "'Ver 2.00', 'firmware.mot', '84977d60', 0, '', 'hash')",
                     -1, &insert, nullptr);
  if (insert == nullptr) return false;
  const std::int64_t first = 1'700'000'000'000;
  for (int i = 0; i < rows; ++i) {
    const int logger = i % 5000;
    char serial[16];
    char location[16];
    std::snprintf(serial, sizeof serial, "QMD%05d", logger);
    std::snprintf(location, sizeof location, "1-%d.%d", logger / 100, logger % 100);
    const std::string id = std::to_string(i);
    sqlite3_bind_text(insert, 1, id.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 2, location, -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 3, serial, -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(insert, 4, first + std::int64_t{i} * 80'000);
    sqlite3_bind_int64(insert, 5, first + std::int64_t{i} * 80'000 + 75'000);
    if (sqlite3_step(insert) != SQLITE_DONE) {
      sqlite3_finalize(insert);
      return false;
    }
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  return Exec(db, "COMMIT");
}

// `qmd318 history --history DB ARGS...` as a process: wall ms, and the lines it printed.
double TimeQuery(const std::string& db, const std::vector<std::string>& args, int& lines) {
  std::vector<std::string> argv = {QMD318_BINARY, "history", "--history", db};
  argv.insert(argv.end(), args.begin(), args.end());
  char name[] = "/tmp/qmd318-history-out.XXXXXX";
  const int out = mkstemp(name);
  unlink(name);
  const auto start = Clock::now();
  const pid_t child = qmd::bench::Spawn(argv, out);
  int status = 1;
  if (child > 0) waitpid(child, &status, 0);
  const double ms = MsSince(start);
  lines = -1;
  if (status == 0) {
    lines = 0;
    lseek(out, 0, SEEK_SET);
    char buffer[65536];
    for (ssize_t n; (n = read(out, buffer, sizeof buffer)) > 0;) {
      lines += static_cast<int>(std::count(buffer, buffer + n, '\n'));
    }
  }
  close(out);
  return ms;
}

int QueryBigHistory(const std::filesystem::path& work, int rows) {
  const std::string db = (work / "million.db").string();
  const auto made = Clock::now();
  if (!MakeDatabase(db, rows)) return 1;
  std::printf("a history of %d rows (5,000 loggers) made in one transaction: %.1f s, %.0f MB\n",
              rows, MsSince(made) / 1000,
              static_cast<double>(std::filesystem::file_size(db)) / 1e6);
  struct Query {
    const char* what;
    std::vector<std::string> args;
  };
  const Query queries[] = {
      {"--serial QMD00042", {"--serial", "QMD00042"}},
      {"--serial QMD00042 --json", {"--serial", "QMD00042", "--json"}},
      {"--location usb:1-0.42", {"--location", "usb:1-0.42"}},
      {"--serial NONE (no row)", {"--serial", "NONE"}},
  };
  std::printf("qmd318 history over it, whole processes, median of 9 (best, worst):\n");
  for (const Query& query : queries) {
    std::vector<double> times;
    int lines = 0;
    for (int run = 0; run < 9; ++run) times.push_back(TimeQuery(db, query.args, lines));
    if (lines < 0) {
      std::fprintf(stderr, "history_bench: qmd318 history %s failed\n", query.what);
      return 1;
    }
    std::sort(times.begin(), times.end());
    std::printf("  %-26s %7.1f ms (%.1f, %.1f), %d rows shown\n", query.what, Median(times),
                times.front(), times.back(), lines);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 31;
  int rows = 1'000'000;
  std::string folder;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--rounds" && i + 1 < argc) {
      rounds = std::atoi(argv[++i]);
    } else if (arg == "--rows" && i + 1 < argc) {
      rows = std::atoi(argv[++i]);
    } else {
      folder = arg;
    }
  }
  if (rounds < 1 || rows < 1) {
    std::fputs("usage: history_bench [--rounds N] [--rows N] [FOLDER]\n", stderr);
    return 2;
  }
  const qmd::test::ScratchDir scratch("qmd318-history-bench");
  const std::filesystem::path work = folder.empty() ? scratch.path() : std::filesystem::path(folder);
  if (const int failed = CompareUpdates(work, rounds)) return failed;
  return QueryBigHistory(work, rows);
}
