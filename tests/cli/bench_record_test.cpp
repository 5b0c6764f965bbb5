// What the bench leaves behind: a log per update that no later update takes
// the place of, the --report records read back, and the safety the single
// update has (the machine kept awake, the identity error said, busy ports named).

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <thread>

#include "device/frame.h"
#include "resources/catalogue.h"
#include "history/history_db.h"
#include "signing/digest.h"
#include "signing/manifest.h"
#include "signing/trusted_keys.h"
#include "tests/cli/bench_fixture.h"
#include "tests/signing/minisign_signer.h"
#include "tests/support/report_schema.h"
#include "trace/trace_reader.h"

namespace qmd::cli {
namespace {

using Json = nlohmann::json;

std::vector<Json> ReadReport(const std::filesystem::path& path) {
  EXPECT_EQ(test::ReportFaults(path.string()), "");
  std::vector<Json> records;
  std::istringstream in(test::ReadFile(path));
  for (std::string line; std::getline(in, line);) records.push_back(Json::parse(line));
  return records;
}

const Json& RecordOfPort(const std::vector<Json>& records, int port) {
  const auto found = std::find_if(records.begin(), records.end(),
                                  [port](const Json& r) { return r.at("port") == port; });
  EXPECT_NE(found, records.end()) << port;
  return *found;
}

std::unique_ptr<UpdateReport> MakeReport(const test::ScratchDir& dir) {
  std::string error;
  auto report = UpdateReport::Create(dir.File("report.jsonl"), error);
  EXPECT_NE(report, nullptr) << error;
  return report;
}

LoggerOptions Refusing(std::uint8_t command) {
  LoggerOptions options;
  options.refuseCommand = command;
  return options;
}

LoggerOptions OtherModel() {
  LoggerOptions options;
  options.modelCode = {0x12, 0x34};
  return options;
}

// Four loggers: one good, one failing at block 30, one of another model, one
// recording. The identity error is said, not asked, and holds up nobody.
TEST_F(BenchTest, FourLoggersReportEachAsItEnded) {
  LoggerOptions failing;
  failing.badEchoBlock = 30;
  LoggerOptions recording;
  recording.recording = true;
  gang::MemoryGangPorts ports({{1, {}}, {2, failing}, {3, OtherModel()}, {4, recording}});
  CapturedStreams streams;
  const auto report = MakeReport(dir_);
  EXPECT_EQ(Run(ports, streams, true, false, report.get()), kBenchFailed);

  const std::string out = streams.out();
  EXPECT_EQ(Count(out, "QMD-318 Error("), 0u) << out;
  EXPECT_NE(streams.err().find("COM3: QMD-318 Error(-2)"), std::string::npos) << streams.err();
  // The erase question names the three that got there.
  EXPECT_NE(out.find("COM1, COM2, COM4: " + LoadText(msg::kConfirmErase)), std::string::npos) << out;
  // The sockets by their USB location, in the progress lines and the summary.
  EXPECT_NE(out.find("COM2    ttyACM1    1-1.2"), std::string::npos) << out;
  const std::string summary = out.substr(out.rfind("port    result"));
  EXPECT_NE(summary.find("1-1.2       write failed at block 31/60 " + dir_.File("update-COM2.log")),
            std::string::npos)
      << summary;
  EXPECT_NE(summary.find("1-1.3       identity error (-2)         "), std::string::npos) << summary;
  // One lock for the bench, taken once, given back when the last port closed.
  EXPECT_EQ(awakeTaken_, 1);
  EXPECT_EQ(awakeHeld_, 0);

  const std::vector<Json> records = ReadReport(dir_.path() / "report.jsonl");
  ASSERT_EQ(records.size(), 4u);
  const struct {
    int port;
    const char* result;
    Json box;
    const char* lastLine;
    int blocks;
    Json reason;
  } expected[] = {
      {1, "completed", nullptr, "Sb_WriteFlash: 01(09000) OK.", 60, nullptr},
      {2, "failed", msg::kWriteFailed, "Sb_WriteFlash: Data Compare Error.", 30, "echo_differs"},
      {3, "failed", nullptr, "Sb_IsConnect_QMD318: Not QMD-318.", 0, "identity"},
      {4, "completed", nullptr, "Sb_WriteFlash: 01(09000) OK.", 60, nullptr},
  };
  const std::regex isoTime(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d)");
  // CRC-32 of the sent window 0x9000..0x17FFF of FirmwareBytes(), by python3's zlib.crc32.
  const std::string crc = "84977d60";
  for (const auto& e : expected) {
    SCOPED_TRACE(e.port);
    const Json& r = RecordOfPort(records, e.port);
    EXPECT_EQ(r.at("format"), "qmd318-report");
    EXPECT_EQ(r.at("version"), 2);
    EXPECT_EQ(r.at("run"), records.front().at("run"));
    EXPECT_EQ(r.at("reason"), e.reason);
    EXPECT_EQ(r.at("updater"), "qmd318 " QMD_VERSION);
    EXPECT_EQ(r.at("port_name"), PortLabel(e.port));
    EXPECT_EQ(r.at("device"), ports.DevicePath(e.port));
    EXPECT_EQ(r.at("location"), "1-1." + std::to_string(e.port));
    EXPECT_EQ(r.at("serial"), "SN" + std::to_string(e.port));
    EXPECT_EQ(r.at("result"), e.result);
    EXPECT_EQ(r.at("box"), e.box);
    EXPECT_EQ(r.at("last_log_line"), e.lastLine);
    EXPECT_EQ(r.at("blocks"), e.blocks);
    EXPECT_EQ(r.at("pv"), "Ver 2.00");
    EXPECT_EQ(r.at("fn"), "firmware.mot");
    EXPECT_EQ(r.at("crc32"), crc);
    EXPECT_EQ(r.at("log"), dir_.File("update-" + PortLabel(e.port) + ".log"));
    EXPECT_TRUE(std::regex_match(r.at("start").get<std::string>(), isoTime)) << r.at("start");
    EXPECT_TRUE(std::regex_match(r.at("end").get<std::string>(), isoTime)) << r.at("end");
  }
  EXPECT_EQ(RecordOfPort(records, 1).at("identity"), "6704010000000000");
  EXPECT_EQ(RecordOfPort(records, 3).at("identity"), "1234010000000000");
}

// Logger A (refusing check mode) in a socket, then logger B (another model)
// in the same socket: the same port, two updates, two logs, two records.
// Each record reaches the file as its update ends, not when the bench ends:
// read while another logger is still writing, the file holds the ended one.
TEST_F(BenchTest, ReportHoldsAnEndedUpdateWhileAnotherStillWrites) {
  using namespace std::chrono_literals;
  gang::MemoryGangPorts ports({{1, OtherModel()}, {2, {}}});
  const auto report = MakeReport(dir_);
  const auto path = dir_.path() / "report.jsonl";
  std::vector<Json> midway;
  bool looked = false;
  ports.onWrite = [&](int port, std::size_t blocks) {
    if (port != 2 || blocks != 30 || looked) return;
    looked = true;
    // COM1's update ended at its identity check; its thread may still be on the way to the file.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (test::ReadFile(path).empty() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(1ms);
    }
    midway = ReadReport(path);
  };
  CapturedStreams streams;
  EXPECT_EQ(Run(ports, streams, true, false, report.get()), kBenchFailed);
  ASSERT_TRUE(looked);
  ASSERT_EQ(midway.size(), 1u);
  EXPECT_EQ(midway.front().at("port"), 1);
  EXPECT_EQ(midway.front().at("result"), "failed");
  EXPECT_EQ(ReadReport(path).size(), 2u);
}

TEST_F(BenchTest, WatchKeepsTheLogOfEachLoggerInOneSocket) {
  gang::MemoryGangPorts ports({{1, Refusing(kCmdCheckMode)}});
  int stage = 0;
  ports.beforeScan = [&](const std::set<int>& skip) {
    if (stage == 0 && ports.logger(1).updatesEnded == 1) {
      ports.plugged = {};
      stage = 1;
    } else if (stage == 1 && !skip.contains(1)) {  // the watch has seen A go
      ports.Swap(1, OtherModel());
      ports.plugged = {1};
      stage = 2;
    } else if (stage == 2 && ports.logger(1).updatesEnded == 1) {
      stage = 3;
      std::raise(SIGINT);
    }
  };
  CapturedStreams streams;
  const auto report = MakeReport(dir_);
  traceDir_ = dir_.str();
  EXPECT_EQ(Run(ports, streams, true, true, report.get()), kBenchFailed);
  ASSERT_EQ(stage, 3);

  // Each update recorded on its own, the firmware named in the header.
  for (const char* name : {"trace-COM1.jsonl", "trace-COM1-2.jsonl"}) {
    SCOPED_TRACE(name);
    Trace trace;
    std::string error;
    ASSERT_TRUE(ReadTraceFile(dir_.File(name), trace, error)) << error;
    EXPECT_EQ(trace.version, 2);
    EXPECT_EQ(trace.firmware, "firmware.mot");
    EXPECT_EQ(trace.firmwareCrc32.size(), 8u);
    EXPECT_EQ(trace.records.back().op, TraceOp::Close);
  }

  const std::string logA = test::ReadFile(dir_.path() / "update-COM1.log");
  const std::string logB = test::ReadFile(dir_.path() / "update-COM1-2.log");
  EXPECT_NE(logA.find("Sb_CheckRecvData: NAK Receive."), std::string::npos) << logA;
  EXPECT_EQ(logA.find("Not QMD-318"), std::string::npos) << logA;
  EXPECT_EQ(logB, "Update Start\r\nSb_IsConnect_QMD318: Not QMD-318.\r\nUpdate unsuccessful.\r\n");

  const std::string out = streams.out();
  const std::string summary = out.substr(out.rfind("port    result"));
  EXPECT_NE(summary.find(dir_.File("update-COM1.log")), std::string::npos) << summary;
  EXPECT_NE(summary.find(dir_.File("update-COM1-2.log")), std::string::npos) << summary;

  const std::vector<Json> records = ReadReport(dir_.path() / "report.jsonl");
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].at("log"), dir_.File("update-COM1.log"));
  EXPECT_EQ(records[0].at("box"), msg::kCheckModeError);
  EXPECT_EQ(records[1].at("log"), dir_.File("update-COM1-2.log"));
  EXPECT_EQ(records[1].at("last_log_line"), "Sb_IsConnect_QMD318: Not QMD-318.");
}

// Two watches on one bench: the second finds the logger busy while the first
// updates it, and leaves it alone once the first lets go, until it is
// plugged in again.
TEST_F(BenchTest, TwoWatchesUpdateOneLoggerOnce) {
  gang::MemoryGangPorts ports(std::map<int, LoggerOptions>{{1, {}}});
  // The first watch's update waits at block 10 until the second has looked.
  std::atomic<bool> updating{false};
  std::atomic<bool> secondLooked{false};
  ports.beforeScan = [&](const std::set<int>& skip) {
    if (updating && !skip.contains(1)) secondLooked = true;
  };
  ports.onWrite = [&](int, std::size_t blocks) {
    updating = true;
    while (blocks == 10 && !secondLooked) std::this_thread::yield();
  };
  const BenchOptions options = Options(true, true);
  InterruptWatch first;
  InterruptWatch second;
  CapturedStreams firstStreams;
  CapturedStreams secondStreams;
  int firstStatus = -1;
  int secondStatus = -1;
  std::thread firstRun([&] { firstStatus = RunBench(options, ports, firstStreams.streams(), first); });
  while (!updating) std::this_thread::yield();
  std::thread secondRun([&] { secondStatus = RunBench(options, ports, secondStreams.streams(), second); });
  // Both go on looking well after the first let go of the logger.
  while (ports.logger(1).updatesEnded == 0) std::this_thread::yield();
  const int scansThen = ports.scans;
  while (ports.scans < scansThen + 20) std::this_thread::yield();
  first.RequestStop();
  second.RequestStop();
  firstRun.join();
  secondRun.join();

  EXPECT_EQ(firstStatus, kBenchCompleted);
  EXPECT_NE(secondStatus, kBenchCompleted);
  const LoggerModel& model = ports.logger(1).model;
  EXPECT_EQ(model.Blocks().size(), 60u);
  const std::vector<std::uint8_t> commands = model.Commands();
  EXPECT_EQ(std::count(commands.begin(), commands.end(), kCmdFlash), 61);  // one erase, 60 blocks
  EXPECT_NE(secondStreams.err().find("plugged in again"), std::string::npos) << secondStreams.err();
  EXPECT_EQ(secondStreams.out().find("qmd318: updating COM1"), std::string::npos)
      << secondStreams.out();
}

// What the bench says about ports that do not open, and what a watch that
// updated nothing returns.
TEST_F(BenchTest, RefusedPortsAreNamedAndNothingUpdatedFails) {
  const struct {
    const char* name;
    std::set<int> plugged;
    std::map<int, AccessRefusal> refused;
    bool watch;
    int status;
    std::vector<std::string> errWords;
  } cases[] = {
      {"busy beside a free one", {1, 2}, {{2, AccessRefusal::Busy}}, false, kBenchCompleted,
       {"COM2 (/dev/ttyACM1) is held by another program", "Close that program"}},
      {"only a busy one", {2}, {{2, AccessRefusal::Busy}}, false, kBenchFailed,
       {LoadText(msg::kNotConnected), "COM2 (/dev/ttyACM1) is held by another program"}},
      {"permission denied", {2}, {{2, AccessRefusal::PermissionDenied}}, false, kBenchFailed,
       {"COM2 (/dev/ttyACM1): permission denied"}},
      {"watch that found nothing", {}, {}, true, kBenchFailed, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    gang::MemoryGangPorts ports({{1, {}}, {2, {}}});
    ports.plugged = c.plugged;
    ports.refused = c.refused;
    if (c.watch) {
      ports.beforeScan = [&ports](const std::set<int>&) {
        if (ports.scans == 3) std::raise(SIGINT);
      };
    }
    CapturedStreams streams;
    EXPECT_EQ(Run(ports, streams, true, c.watch), c.status);
    for (const std::string& words : c.errWords) {
      EXPECT_NE(streams.err().find(words), std::string::npos) << streams.err();
    }
    // Said once, not at every look.
    EXPECT_LE(Count(streams.err(), "COM2 (/dev/ttyACM1)"), 1u);
  }
}

// A second run on this machine leaves alone a logger the first completed
// while it stayed plugged in, and says so; the history has each update once.
TEST_F(BenchTest, SecondRunLeavesALoggerAnotherRunCompleted) {
  gang::MemoryGangPorts ports({{1, {}}, {2, {}}});
  const auto warn = [](const std::string& text) { ADD_FAILURE() << text; };
  const auto history = UpdateHistory::Open(dir_.File("history.db"), ThisRun(std::nullopt), warn);
  ASSERT_NE(history, nullptr);
  CapturedStreams first;
  EXPECT_EQ(Run(ports, first, true, false, nullptr, history.get()), kBenchCompleted);
  ASSERT_EQ(ports.logger(1).updatesEnded, 1);

  // Logger 2 goes; logger 1 stays plugged in.
  ports.plugged = {1};
  CapturedStreams second;
  Run(ports, second, true, false, nullptr, history.get());
  EXPECT_EQ(ports.logger(1).updatesEnded, 1);
  EXPECT_NE(second.err().find("COM1: already updated at "), std::string::npos) << second.err();
}

// A signed package: the bench keeps the highest sequence it installed in the
// history, and a later run on the same history file refuses an older one
// before any logger is touched. Records and rows say which package it was.
TEST_F(BenchTest, HistoryKeepsTheSequenceFloorAcrossRuns) {
  test::MinisignSigner signer(dir_, "maker");
  std::filesystem::create_directories(dir_.File("keys"));
  std::filesystem::copy_file(signer.publicKey(), dir_.File("keys/maker.pub"));
  keyFolders_ = {dir_.File("keys")};
  const auto release = [&](std::uint64_t sequence) {
    PackageManifest manifest;
    manifest.versionLabel = "Ver 2.00";
    manifest.sequence = sequence;
    const auto hashOf = [&](const std::string& name) {
      const std::string text = test::ReadFile(dir_.path() / name);
      return Sha256Of(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    };
    manifest.control = {kControlFileName, hashOf(kControlFileName)};
    manifest.firmware = {"firmware.mot", hashOf("firmware.mot")};
    test::WriteFile(dir_.path() / kManifestFileName, WriteManifest(manifest));
    signer.Sign(dir_.File(kManifestFileName), "Norvale release key");
  };
  const std::string db = dir_.File("history.db");
  const std::string reportPath = dir_.File("report.jsonl");
  const auto warn = [](const std::string& text) { ADD_FAILURE() << text; };
  gang::MemoryGangPorts ports(std::map<int, LoggerOptions>{{1, {}}});

  release(12);
  {
    const auto history = UpdateHistory::Open(db, ThisRun(std::nullopt), warn);
    std::string error;
    const auto report = UpdateReport::Create(reportPath, error);
    CapturedStreams streams;
    ASSERT_EQ(Run(ports, streams, true, false, report.get(), history.get()), kBenchCompleted)
        << streams.err();
    EXPECT_EQ(history->Highest(kPackageModel).highest, std::optional<std::uint64_t>(12));
  }
  release(11);
  {
    // Another run, as another process would be: the same file opened anew.
    const auto history = UpdateHistory::Open(db, ThisRun(std::nullopt), warn);
    std::string error;
    const auto report = UpdateReport::Create(reportPath, error);
    CapturedStreams streams;
    EXPECT_EQ(Run(ports, streams, true, false, report.get(), history.get()), kBenchFailed);
    EXPECT_NE(streams.err().find("refused: sequence 11 is older than 12"), std::string::npos)
        << streams.err();
  }
  EXPECT_EQ(ports.logger(1).updatesEnded, 1);

  std::vector<nlohmann::json> records;
  std::istringstream lines(test::ReadFile(reportPath));
  for (std::string line; std::getline(lines, line);) records.push_back(nlohmann::json::parse(line));
  ASSERT_EQ(records.size(), 2u);
  const std::string keyId = KeyIdText(LoadTrustedKeys(keyFolders_).at(0).key.keyId);
  EXPECT_EQ(records[0].at("signature"), "valid key=" + keyId + " sequence=12");
  EXPECT_EQ(records[1].at("result"), "not_started");
  EXPECT_EQ(records[1].at("reason"), "package_refused");
  EXPECT_EQ(records[1].at("signature"), "older_sequence key=" + keyId + " sequence=11 floor=12");
  EXPECT_EQ(test::ReportFaults(reportPath), "");
  std::string error, warning;
  const auto db2 = history::HistoryDb::Open(db, error, warning);
  ASSERT_NE(db2, nullptr) << error;
  const auto rows = db2->Find({});
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].signature, "valid key=" + keyId + " sequence=12");
}

// Two runs given one trace folder: the second's traces take names nobody has,
// every trace the first wrote is kept as it was, and each record names its
// own. The second run also says what the history knows of the logger.
TEST_F(BenchTest, TwoRunsOnOneTraceFolderKeepEveryTrace) {
  traceDir_ = dir_.str();
  const auto report = MakeReport(dir_);
  const auto warn = [](const std::string& text) { ADD_FAILURE() << text; };
  const auto history = UpdateHistory::Open(dir_.File("history.db"), ThisRun(std::nullopt), warn);
  ASSERT_NE(history, nullptr);
  gang::MemoryGangPorts ports({{1, LoggerOptions{}}});
  CapturedStreams first;
  EXPECT_EQ(Run(ports, first, true, false, report.get(), history.get()), kBenchCompleted);
  const std::string firstTrace = test::ReadFile(dir_.path() / "trace-COM1.jsonl");
  ASSERT_FALSE(firstTrace.empty());

  // Logger 1 goes and comes back: a new logger for the second run.
  ports.Swap(1, LoggerOptions{});
  CapturedStreams second;
  EXPECT_EQ(Run(ports, second, true, false, report.get(), history.get()), kBenchCompleted);

  EXPECT_EQ(test::ReadFile(dir_.path() / "trace-COM1.jsonl"), firstTrace);
  Trace trace;
  std::string error;
  ASSERT_TRUE(ReadTraceFile(dir_.File("trace-COM1-2.jsonl"), trace, error)) << error;
  EXPECT_EQ(trace.records.back().op, TraceOp::Close);
  const std::vector<Json> records = ReadReport(dir_.path() / "report.jsonl");
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].at("trace"), dir_.File("trace-COM1.jsonl"));
  EXPECT_EQ(records[1].at("trace"), dir_.File("trace-COM1-2.jsonl"));
  EXPECT_NE(second.out().find("COM1: last updated "), std::string::npos) << second.out();
  EXPECT_NE(second.out().find(": completed\n"), std::string::npos) << second.out();
}

}  // namespace
}  // namespace qmd::cli
