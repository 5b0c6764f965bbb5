// Loggers known by their USB location: `qmd318 ports` shows it, `--port
// usb:LOCATION` picks the logger in that socket, and a report names it.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <set>
#include <sstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/firmware_files.h"
#include "tests/support/report_schema.h"
#include "tests/support/scratch_dir.h"

namespace qmd::test {
namespace {

using namespace std::chrono_literals;

class LocatedRun : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteProgramDir(dir_.path(), FirmwareBytes());
    // Another model in socket 1-1.2, a QMD-318 in 1-1.4.
    StartSim("ttyACM1", "1-1.2", {"--model", "0467"});
    StartSim("ttyACM3", "1-1.4", {"--serial", "QMD0042"});
  }

  void StartSim(const std::string& tty, const std::string& location,
                std::vector<std::string> extra) {
    std::vector<std::string> argv = {QMD318_SIM_BINARY, "--link", dir_.str() + "/dev/" + tty,
                                     "--sysfs", dir_.str() + "/sys", "--usb-location", location};
    argv.insert(argv.end(), extra.begin(), extra.end());
    sims_.push_back(std::make_unique<ChildProcess>(argv));
    ASSERT_TRUE(sims_.back()->WaitForOutput("\n", 10s)) << sims_.back()->err();
  }

  ChildResult Run(std::vector<std::string> argv) const {
    argv.insert(argv.begin(), QMD318_BINARY);
    ChildOptions options;
    options.extraEnv = {"QMD318_SYSFS=" + dir_.str() + "/sys",
                        "QMD318_DEVDIR=" + dir_.str() + "/dev"};
    return RunChild(argv, options, 20s);
  }

  ScratchDir dir_;
  std::vector<std::unique_ptr<ChildProcess>> sims_;
};

TEST_F(LocatedRun, PortsShowLocationsAndUpdatePicksBySocket) {
  const std::string dev = dir_.str() + "/dev";
  const ChildResult ports = Run({"ports"});
  // The listing, then the resource library line.
  const std::size_t last = ports.out.rfind("resource library: ");
  ASSERT_NE(last, std::string::npos) << ports.out;
  EXPECT_EQ(ports.out.substr(0, last), "COM2\t" + dev + "/ttyACM1\t空き\tusb:1-1.2\n" +
                           "COM4\t" + dev + "/ttyACM3\t空き\tusb:1-1.4\tserial:QMD0042\n");

  const struct {
    const char* port;
    int status;
    const char* words;
  } cases[] = {
      {"usb:1-1.4", 0, "(port 4)"},
      {"usb:1-1.2", 1, "QMD-318 Error(-2)"},
      {"usb:1-1.9", 1, "QMD-318 が接続されていません。"},
      // What it looked for, and the loggers it did see.
      {"usb:1-1.9", 1,
       "qmd318: --port usb:1-1.9 にQMD-318 が見つかりません。見つかったQMD-318: COM2 (usb:1-1.2)、"
       "COM4 (usb:1-1.4)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.port);
    const ChildResult run = Run({"update", "--dir", dir_.str(), "--dry-run", "--port", c.port});
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_NE((run.out + run.err).find(c.words), std::string::npos) << run.out << run.err;
  }
}

// One update's record: the other model fails at once, which is quick.
TEST_F(LocatedRun, ReportOfOneUpdateNamesItsSocket) {
  const std::string report = dir_.File("report.jsonl");
  const ChildResult run =
      Run({"update", "--dir", dir_.str(), "--yes", "--port", "usb:1-1.2", "--report", report});
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.err.find("COM2 のQMD-318（" + dir_.str() + "/dev/ttyACM1、usb 1-1.2）"),
            std::string::npos)
      << run.err;
  const std::string text = ReadFile(report);
  ASSERT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
  const nlohmann::json record = nlohmann::json::parse(text);
  EXPECT_EQ(record.at("port"), 2);
  EXPECT_EQ(record.at("location"), "1-1.2");
  EXPECT_EQ(record.at("serial"), nullptr);
  EXPECT_EQ(record.at("result"), "failed");
  EXPECT_EQ(record.at("last_log_line"), "Sb_IsConnect_QMD318: Not QMD-318.");
  EXPECT_EQ(record.at("identity"), "0467010000000000");
  EXPECT_EQ(record.at("crc32"), nullptr);
  EXPECT_EQ(record.at("log"), dir_.File("update.log"));
}

// What a report already holds stays; each run adds its records whole, each
// valid against the schema, whatever else the run meets: a port another
// program holds, a second run on the same file, a disk that fills up.
TEST_F(LocatedRun, ReportIsAddedToAndEveryRecordIsWhole) {
  const std::string report = dir_.File("report.jsonl");
  const std::string before = "{\"earlier\":1}\n{\"earlier\":2}\n";
  const auto update = [this, &report](std::vector<std::string> extra) {
    std::vector<std::string> argv = {QMD318_BINARY, "update", "--dir", dir_.str(), "--yes",
                                     "--bench", "bench-7", "--report", report};
    argv.insert(argv.end(), extra.begin(), extra.end());
    return argv;
  };
  ChildOptions env;
  env.extraEnv = {"QMD318_SYSFS=" + dir_.str() + "/sys", "QMD318_DEVDIR=" + dir_.str() + "/dev"};
  const auto runOne = [&](std::vector<std::string> extra) {
    return RunChild(update(std::move(extra)), env, 30s).err;
  };

  struct Case {
    const char* name;
    std::function<std::string()> run;  // the run's stderr
    // result/reason of each record added: one of these
    std::vector<std::multiset<std::string>> added;
    bool lost = false;                 // a record could not be added, and the run says so
  };
  const Case cases[] = {
      {"no logger", [&] { return runOne({"--port", "usb:1-1.9"}); }, {{}}},
      {"one update", [&] { return runOne({"--port", "usb:1-1.2"}); }, {{"failed/identity"}}},
      {"--all with a busy port",
       [&] {
         // Held as serial programs hold a port: the QMD-318 in 1-1.4 is left alone.
         const int fd = ::open((dir_.str() + "/dev/ttyACM3").c_str(), O_RDWR | O_NOCTTY);
         EXPECT_GE(fd, 0);
         EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
         const ChildResult run = RunChild(update({"--all"}), env, 30s);
         ::close(fd);
         // The port left out is a row of the summary.
         EXPECT_NE(run.out.find("COM4 "), std::string::npos) << run.out;
         return run.err;
       },
       {{"failed/identity", "not_started/busy"}}},
      {"two runs at once",
       [&] {
         // The second finds the port held by the first, or comes after it: a record each.
         ChildProcess first(update({"--port", "usb:1-1.2"}), env);
         ChildProcess second(update({"--port", "usb:1-1.2"}), env);
         EXPECT_TRUE(first.Wait(30s));
         EXPECT_TRUE(second.Wait(30s));
         return first.err() + second.err();
       },
       {{"failed/identity", "failed/identity"}, {"failed/identity", "not_started/busy"}}},
      {"a disk that fills up",
       [&] {
         std::vector<std::string> argv = {"/bin/bash", "-c",
                                          "trap '' XFSZ; ulimit -f 4; exec \"$@\"", "bash"};
         const std::vector<std::string> rest = update({"--port", "usb:1-1.2"});
         argv.insert(argv.end(), rest.begin(), rest.end());
         return RunChild(argv, env, 30s).err;
       },
       {{}},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // 4096 bytes may be written (bash counts 1024-byte blocks); the record does not fit.
    WriteFile(report, c.lost ? before + std::string(4096 - before.size() - 100, 'x') + "\n" : before);
    const std::string earlier = ReadFile(report);
    const std::string err = c.run();
    const std::string text = ReadFile(report);
    ASSERT_EQ(text.substr(0, earlier.size()), earlier) << err;
    const int earlierLines = static_cast<int>(std::count(earlier.begin(), earlier.end(), '\n'));
    EXPECT_EQ(ReportFaults(report, earlierLines), "");
    std::multiset<std::string> added;
    std::istringstream in(text.substr(earlier.size()));
    for (std::string line; std::getline(in, line);) {
      const nlohmann::json record = nlohmann::json::parse(line);
      added.insert(record.at("result").get<std::string>() + "/" +
                   (record.at("reason").is_null() ? "-" : record.at("reason").get<std::string>()));
      EXPECT_EQ(record.at("bench"), "bench-7");
      // A busy port's record names who holds it.
      if (record.at("reason") == "busy") {
        EXPECT_FALSE(record.at("holder").is_null()) << line;
      }
    }
    EXPECT_NE(std::find(c.added.begin(), c.added.end(), added), c.added.end()) << text;
    EXPECT_EQ(err.find("の記録をレポート " + report + " に追加できませんでした") != std::string::npos,
              c.lost)
        << err;
  }
}

// Every update goes into the user's history: shown by `qmd318 history`, told
// as the logger's last update when it comes back, and its chain verified.
TEST_F(LocatedRun, HistoryKeepsEachUpdateAndVerifiesIt) {
  const std::string db = dir_.File("state/history.db");
  const std::string report = dir_.File("report.jsonl");
  for (int run = 0; run < 2; ++run) {
    const ChildResult update = Run({"update", "--dir", dir_.str(), "--yes", "--port", "usb:1-1.2",
                                    "--history", db, "--report", report});
    EXPECT_EQ(update.status, 1) << update.err;
    // The second run is told of the first, in the built-in texts' language.
    EXPECT_EQ(update.err.find("（Ver 2.00）: 失敗（identity）") != std::string::npos, run == 1)
        << update.err;
  }
  const ChildResult shown = Run({"history", "--history", db, "--json", "--location", "usb:1-1.2"});
  ASSERT_EQ(shown.status, 0) << shown.err;
  std::istringstream lines(shown.out);
  std::vector<nlohmann::json> rows;
  for (std::string line; std::getline(lines, line);) rows.push_back(nlohmann::json::parse(line));
  ASSERT_EQ(rows.size(), 2u) << shown.out;
  // The history's row and the report's record are one update.
  std::istringstream records(ReadFile(report));
  std::set<std::string> ids;
  for (std::string line; std::getline(records, line);) {
    ids.insert(nlohmann::json::parse(line).at("id").get<std::string>());
  }
  for (const auto& row : rows) {
    EXPECT_EQ(row.at("result"), "failed");
    EXPECT_EQ(row.at("reason"), "identity");
    EXPECT_EQ(row.at("location"), "1-1.2");
    EXPECT_TRUE(ids.contains(row.at("record").get<std::string>())) << row;
  }
  EXPECT_EQ(Run({"history", "--history", db, "--serial", "QMD0042"}).out, "");

  const ChildResult clean = Run({"history", "verify", "--history", db});
  EXPECT_EQ(clean.status, 0) << clean.out << clean.err;
  // One byte changed in an ended row, past the program's own guard.
  ASSERT_EQ(RunChild({"/usr/bin/sqlite3", db,
                      "DROP TRIGGER ended_rows_stay; UPDATE updates SET fn = 'firmwarf.mot' "
                      "WHERE id = 2"})
                .status,
            0);
  const ChildResult broken = Run({"history", "verify", "--history", db});
  EXPECT_EQ(broken.status, 1);
  EXPECT_NE(broken.out.find("update 2 does not match"), std::string::npos) << broken.out;
}

// Texts a row took from outside (the bench's name, the USB serial, the
// control file's #PV and #FN) reach the terminal escaped: the table keeps one
// line a row and holds no control character raw.
TEST_F(LocatedRun, HistoryTableShowsOutsideTextsEscaped) {
  const std::string db = dir_.File("state/history.db");
  ASSERT_EQ(Run({"update", "--dir", dir_.str(), "--yes", "--port", "usb:1-1.2", "--history", db})
                .status,
            1);
  const std::string plain = Run({"history", "--history", db}).out;
  ASSERT_EQ(RunChild({"/usr/bin/sqlite3", db,
                      "DROP TRIGGER ended_rows_stay; UPDATE updates SET "
                      "serial = char(27) || '[2J' || char(10) || 'A101', bench = 'b' || char(127), "
                      "pv = 'Ver' || char(155) || '31m', fn = 'fw' || char(13) || '.mot'"})
                .status,
            0);
  const ChildResult shown = Run({"history", "--history", db});
  ASSERT_EQ(shown.status, 0) << shown.err;
  for (const std::string raw : {"\x1b", "\x7f", "\r", "\xc2\x9b"}) {
    EXPECT_EQ(shown.out.find(raw), std::string::npos) << shown.out;
  }
  EXPECT_EQ(std::count(shown.out.begin(), shown.out.end(), '\n'),
            std::count(plain.begin(), plain.end(), '\n'))
      << shown.out;
  EXPECT_NE(shown.out.find("A101"), std::string::npos) << shown.out;
}

// An update killed (SIGKILL) once block 30 is written: the history reads it
// as interrupted at block 30.
TEST_F(LocatedRun, KilledUpdateReadsAsInterruptedInTheHistory) {
  const std::string db = dir_.File("history.db");
  ChildOptions env;
  env.extraEnv = {"QMD318_SYSFS=" + dir_.str() + "/sys", "QMD318_DEVDIR=" + dir_.str() + "/dev"};
  ChildProcess update({QMD318_BINARY, "update", "--dir", dir_.str(), "--yes", "--port",
                       "usb:1-1.4", "--history", db},
                      env);
  ASSERT_TRUE(update.WaitForOutput(" 30/60", 120s)) << update.err();
  update.Signal(SIGKILL);
  ASSERT_TRUE(update.Wait(10s));
  const ChildResult shown = Run({"history", "--history", db, "--json"});
  ASSERT_EQ(shown.status, 0) << shown.err;
  const nlohmann::json row = nlohmann::json::parse(shown.out);
  EXPECT_EQ(row.at("result"), "interrupted");
  EXPECT_EQ(row.at("blocks"), 30);
  EXPECT_EQ(row.at("serial"), "QMD0042");
  EXPECT_EQ(row.at("end"), nullptr);
  EXPECT_NE(Run({"history", "--history", db}).out.find("interrupted at block 30"), std::string::npos);
}

}  // namespace
}  // namespace qmd::test
