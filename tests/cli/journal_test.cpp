// Each update's end in the system journal. The entry's words and fields are
// checked against the report's record; then, in a mount namespace of this
// test's own with a private /run, a socket where journald's lies gets what
// every front end sends: the dialog's behaviour and `qmd318 update --all`
// in process, `qmd318 update` and `--all` as programs. Without that socket
// nothing is sent and nothing is said.

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/dialog_behaviour.h"
#include "base/who_where.h"
#include "cli/bench_update.h"
#include "cli/update_report.h"
#include "link/serial_port.h"
#include "tests/cli/bench_fixture.h"
#include "tests/link/link_test_support.h"
#include "tests/signing/minisign_signer.h"
#include "tests/support/child_process.h"
#include "tests/support/ci_skip.h"
#include "tests/support/memory_port_access.h"
#include "update/update_journal.h"

namespace qmd::cli {
namespace {

using namespace std::chrono_literals;
using Entry = std::map<std::string, std::string>;
using Json = nlohmann::json;

constexpr const char* kSocket = "/run/systemd/journal/socket";

// The journal's native protocol: NAME=value lines, or NAME, a newline, the
// value's length (64 bits, little-endian), the value and a newline.
Entry ParseEntry(const std::string& datagram) {
  Entry entry;
  std::size_t at = 0;
  while (at < datagram.size()) {
    const std::size_t end = datagram.find_first_of("=\n", at);
    if (end == std::string::npos) break;
    const std::string name = datagram.substr(at, end - at);
    if (datagram[end] == '=') {
      const std::size_t line = datagram.find('\n', end);
      entry[name] = datagram.substr(end + 1, line - end - 1);
      at = line == std::string::npos ? datagram.size() : line + 1;
    } else {
      std::uint64_t size = 0;
      for (int i = 7; i >= 0; --i) size = size << 8 | static_cast<std::uint8_t>(datagram[end + 1 + i]);
      entry[name] = datagram.substr(end + 9, size);
      at = end + 9 + size + 1;
    }
  }
  return entry;
}

// Where journald's socket would be, in this process's private /run.
class JournalSocket {
 public:
  JournalSocket() {
    std::filesystem::create_directories(std::filesystem::path(kSocket).parent_path());
    fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, kSocket);
    EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0)
        << std::strerror(errno);
    ::chmod(kSocket, 0666);
  }
  ~JournalSocket() {
    ::close(fd_);
    ::unlink(kSocket);
  }

  // What arrived since the last call.
  std::vector<Entry> Take() {
    std::vector<Entry> entries;
    std::string buffer(1 << 16, '\0');
    for (;;) {
      const ssize_t got = ::recv(fd_, buffer.data(), buffer.size(), 0);
      if (got < 0) break;
      entries.push_back(ParseEntry(buffer.substr(0, static_cast<std::size_t>(got))));
    }
    return entries;
  }

 private:
  int fd_ = -1;
};

// The dialog with every question answered Yes and nothing shown.
class QuietView final : public DialogView {
 public:
  BoxAnswer ShowBox(std::string_view, std::string_view, BoxIcon, BoxButtons buttons) override {
    return buttons == BoxButtons::Ok ? BoxAnswer::Ok : BoxAnswer::Yes;
  }
  void ShowBoxWithoutWaiting(std::string_view, std::string_view, BoxIcon, BoxButtons,
                             std::function<void(BoxAnswer)>) override {}
  void CloseOpenBoxes() override {}
  std::string ApplicationName() const override { return "qmd318-updater"; }
  void SetWindowCaption(std::string_view) override {}
  void SetControlText(int, std::string_view) override {}
  void EnableControl(int, bool) override {}
  void SetProgressRange(int, int) override {}
  void SetProgressPos(int) override {}
  void StartTimer(int, int) override {}
  void StopTimer(int) override {}
  void DispatchPendingEvents() override {}
  void EndDialog(DialogEnd) override {}
};

std::vector<Entry> WithId(const std::vector<Entry>& entries, const char* messageId) {
  std::vector<Entry> kept;
  for (const Entry& entry : entries) {
    if (entry.count("MESSAGE_ID") != 0 && entry.at("MESSAGE_ID") == messageId) kept.push_back(entry);
  }
  return kept;
}

std::vector<Json> ReportLines(const std::string& path) {
  std::vector<Json> records;
  std::istringstream in(test::ReadFile(path));
  for (std::string line; std::getline(in, line);) records.push_back(Json::parse(line));
  return records;
}

// A record with every fact known, and the entry of it checked against the
// report's line of the same record: each non-null key is a QMD318_ field
// with the same value, and a null one is no field at all.
TEST(JournalEntry, HoldsTheReportsFactsUnderItsKeys) {
  ReportRecord record;
  record.id = "5b0f3c1e-8a4d-4c2f-9e51-7d2a90b3c611";
  record.portNumber = 7;
  record.device = "/dev/ttyACM6";
  record.location = "1-1.3";
  record.serial = "A101";
  record.result = UpdateResult::Failed;
  record.reason = UpdateReason::EchoDiffers;
  record.box = 1014;
  record.lastLogLine = "Sb_WriteFlash: Data Compare Error.";
  record.blocks = 30;
  record.versionLabel = "Ver 2.00";
  record.firmwareFile = "firmware.mot";
  record.crc32 = 0x84977d60;
  record.identity = {0x67, 0x04, 1, 0, 0, 0, 0, 0};
  record.logPath = "/srv/pkg/update-COM7.log";
  record.signature = "valid key=5A1D2C3B4E5F6071 sequence=12";
  const RunFacts run{"e1c2a7f0-3b59-4d1e-a0c4-6f8e2b7d9a35", "line-3", "tanaka"};

  const std::vector<std::string> fields = UpdateEndedEntry(record, run);
  Entry entry;
  for (const std::string& field : fields) {
    const std::size_t equals = field.find('=');
    ASSERT_NE(equals, std::string::npos) << field;
    EXPECT_TRUE(entry.emplace(field.substr(0, equals), field.substr(equals + 1)).second) << field;
  }
  const Json json = Json::parse(FormatReportRecord(record, run));
  std::size_t keys = 0;
  for (const auto& [key, value] : json.items()) {
    if (key == "format" || key == "version") continue;
    std::string name = "QMD318_" + key;
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    SCOPED_TRACE(name);
    if (value.is_null()) {
      EXPECT_EQ(entry.count(name), 0u);
    } else {
      ++keys;
      ASSERT_EQ(entry.count(name), 1u);
      EXPECT_EQ(entry.at(name), value.is_string() ? value.get<std::string>() : value.dump());
    }
  }
  // Each QMD318_ field is one of the report's keys; besides them only the journal's own four.
  EXPECT_EQ(entry.size(), keys + 4);
  EXPECT_EQ(entry.at("MESSAGE_ID"), kUpdateEndedMessageId);
  EXPECT_EQ(entry.at("PRIORITY"), "4");
  EXPECT_EQ(entry.at("QMD318_SIGNATURE"), "valid key=5A1D2C3B4E5F6071 sequence=12");
  EXPECT_EQ(entry.at("QMD318_CRC32"), "84977d60");
}

TEST(JournalEntry, MessageSaysWhichLoggerWhatFirmwareAndHowItEnded) {
  ReportRecord completed;
  completed.device = "/dev/ttyACM2";
  completed.location = "1-1.3";
  completed.serial = "A101";
  completed.result = UpdateResult::Completed;
  completed.versionLabel = "Ver 2.00";
  completed.firmwareFile = "firmware.mot";
  completed.crc32 = 0x84977d60;
  ReportRecord busy;
  busy.device = "/dev/ttyACM0";
  busy.result = UpdateResult::NotStarted;
  busy.reason = UpdateReason::Busy;
  ReportRecord failed = completed;
  failed.serial.clear();
  failed.result = UpdateResult::Failed;
  failed.reason = UpdateReason::Identity;
  failed.crc32.reset();
  const struct {
    const ReportRecord& record;
    const char* message;
    const char* priority;
  } cases[] = {
      {completed,
       "QMD-318 A101 at usb:1-1.3 updated to Ver 2.00 (firmware.mot, CRC-32 84977d60): completed",
       "6"},
      {failed, "QMD-318 at usb:1-1.3 update to Ver 2.00 (firmware.mot): failed (identity)", "4"},
      {busy, "QMD-318 at /dev/ttyACM0 update: not_started (busy)", "4"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(UpdateEndedMessage(c.record), c.message);
    const std::vector<std::string> entry = UpdateEndedEntry(c.record, {"run", "bench", ""});
    EXPECT_EQ(entry.at(0), std::string("MESSAGE=") + c.message);
    EXPECT_EQ(entry.at(2), std::string("PRIORITY=") + c.priority);
  }
}

// This test process in a mount namespace of its own, /run a tmpfs in it: the
// programs it starts send where it listens, and the machine's /run is untouched.
class PrivateRun : public test::SysfsTest {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) QMD_SKIP_UNLESS_CI("a private /run needs root");
    ASSERT_EQ(::unshare(CLONE_NEWNS), 0) << std::strerror(errno);
    ASSERT_EQ(::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0) << std::strerror(errno);
    ASSERT_EQ(::mount("tmpfs", "/run", "tmpfs", 0, "mode=0755"), 0) << std::strerror(errno);
    test::WriteProgramDir(package_.path(), test::FirmwareBytes());
  }
  void TearDown() override {
    if (::geteuid() == 0) ::umount2("/run", MNT_DETACH);
  }

  test::ChildResult Qmd318(std::vector<std::string> args) const {
    args.insert(args.begin(), QMD318_BINARY);
    return test::RunChild(args, {}, 30s);
  }

  void StartSim(const std::string& tty, const std::string& location,
                std::vector<std::string> extra) {
    std::vector<std::string> argv = {QMD318_SIM_BINARY, "--link", (DevDir() / tty).string(),
                                     "--sysfs", sysfs_.root().string(), "--usb-location", location};
    argv.insert(argv.end(), extra.begin(), extra.end());
    sims_.push_back(std::make_unique<test::ChildProcess>(argv));
    ASSERT_TRUE(sims_.back()->WaitForOutput("\n", 10s)) << sims_.back()->err();
  }

  test::ScratchDir package_{"qmd-journal"};
  std::vector<std::unique_ptr<test::ChildProcess>> sims_;
};

// One entry per logger update, whatever front end ran it, its record id the
// report's: the in-process ones on in-memory loggers, the program on two
// emulated ones that fail at once (another model, a bad echo of the first block written).
TEST_F(PrivateRun, EveryFrontEndSendsEachUpdateOnce) {
  JournalSocket journal;

  // The dialog: one update that completes.
  {
    ManualClock clock;
    LoggerModel model(LoggerOptions{});
    UpdaterState state;
    test::ScratchDir dir{"qmd-journal-dialog"};
    test::WriteProgramDir(dir.path(), test::FirmwareBytes());
    QuietView view;
    DialogBehaviourOptions options;
    options.clock = &clock;
    options.programDir = dir.str();
    options.makePortAccess = [&](LinkServices services) {
      return std::make_unique<test::MemoryPortAccess>(model, clock, std::move(services));
    };
    DialogBehaviour behaviour(view, state, std::move(options));
    behaviour.OnInitDialog();
    behaviour.OnUpdateClicked();
    const std::vector<Entry> entries = journal.Take();
    ASSERT_EQ(entries.size(), 1u);
    const Entry& entry = entries[0];
    EXPECT_EQ(entry.at("MESSAGE_ID"), kUpdateEndedMessageId);
    EXPECT_EQ(entry.at("PRIORITY"), "6");
    EXPECT_EQ(entry.at("QMD318_RESULT"), "completed");
    EXPECT_EQ(entry.at("QMD318_BLOCKS"), "60");
    EXPECT_EQ(entry.at("QMD318_PORT_NAME"), "COM7");
    EXPECT_EQ(entry.at("QMD318_PV"), "Ver 2.00");
    EXPECT_EQ(entry.at("QMD318_SIGNATURE"), "unsigned");
    EXPECT_EQ(entry.count("QMD318_CRC32"), 1u);
    EXPECT_EQ(entry.count("QMD318_IDENTITY"), 1u);
    EXPECT_TRUE(entry.at("MESSAGE").ends_with(": completed")) << entry.at("MESSAGE");
  }

  // The bench in process: two loggers, one failing at block 30; the ids are the report's.
  {
    LoggerOptions failing;
    failing.badEchoBlock = 30;
    gang::MemoryGangPorts ports({{1, {}}, {2, failing}});
    test::ScratchDir dir{"qmd-journal-bench"};
    test::WriteProgramDir(dir.path(), test::FirmwareBytes());
    std::string error;
    const RunFacts run{RandomId(), "bench-9", "tanaka"};
    const auto report = UpdateReport::Create(dir.File("report.jsonl"), error, {}, run);
    ASSERT_NE(report, nullptr) << error;
    BenchOptions options;
    options.programDir = dir.str();
    options.assumeYes = true;
    options.pollMs = 1;
    options.refreshMs = 5;
    options.report = report.get();
    CapturedStreams streams;
    InterruptWatch interrupts;
    EXPECT_EQ(RunBench(options, ports, streams.streams(), interrupts), kBenchFailed);
    const std::vector<Entry> entries = journal.Take();
    const std::vector<Json> records = ReportLines(dir.File("report.jsonl"));
    ASSERT_EQ(entries.size(), records.size());
    std::set<std::string> ids;
    for (const Json& record : records) ids.insert(record.at("id").get<std::string>());
    for (const Entry& entry : entries) {
      EXPECT_EQ(ids.erase(entry.at("QMD318_ID")), 1u) << entry.at("MESSAGE");
      EXPECT_EQ(entry.at("QMD318_BENCH"), "bench-9");
      EXPECT_EQ(entry.at("QMD318_RUN"), run.runId);
      EXPECT_EQ(entry.at("PRIORITY"), entry.at("QMD318_RESULT") == "completed" ? "6" : "4");
    }
  }

  // The program: one update, then --all on both loggers.
  StartSim("ttyACM1", "1-1.2", {"--model", "0467"});
  StartSim("ttyACM3", "1-1.4", {"--serial", "QMD0042", "--bad-echo", "60"});
  const std::string report = package_.File("report.jsonl");
  const struct {
    std::vector<std::string> args;
    std::set<std::string> results;
  } runs[] = {
      {{"update", "--port", "usb:1-1.2"}, {"failed"}},
      {{"update", "--all"}, {"failed", "failed"}},
  };
  std::size_t recorded = 0;
  for (const auto& run : runs) {
    std::vector<std::string> args = run.args;
    args.insert(args.end(), {"--dir", package_.str(), "--yes", "--bench", "bench-7", "--report", report});
    const test::ChildResult result = Qmd318(args);
    EXPECT_EQ(result.status, 1) << result.err;
    const std::vector<Json> records = ReportLines(report);
    const std::vector<Entry> entries = WithId(journal.Take(), kUpdateEndedMessageId);
    ASSERT_EQ(entries.size(), records.size() - recorded) << result.err;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const Json& record = records.at(recorded + i);
      const auto same = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) {
        return e.at("QMD318_ID") == record.at("id").get<std::string>();
      });
      ASSERT_NE(same, entries.end()) << record.dump();
      EXPECT_EQ(same->at("QMD318_BENCH"), "bench-7");
      EXPECT_EQ(same->at("QMD318_LOCATION"), record.at("location").get<std::string>());
      EXPECT_EQ(same->at("QMD318_REASON"), record.at("reason").get<std::string>());
    }
    recorded = records.size();
  }
}

// A logger port another program holds: every front end sends one entry of
// an update that did not start, naming the holder; nothing else.
TEST_F(PrivateRun, PortSeenButNotOpenedIsOneEntryFromEveryFrontEnd) {
  JournalSocket journal;
  RecordLogger("ttyACM6", "1-2");
  test::Pty logger;
  logger.LinkAs(DevDir() / "ttyACM6");
  SerialPort held;
  ASSERT_EQ(Comm_OpenDevice(LinkServices{}, 7, 1024, 1024, 19200, held), kCommOk);
  const std::string pid = "pid " + std::to_string(::getpid());

  for (const char* frontEnd : {"dialog", "update", "update --all"}) {
    SCOPED_TRACE(frontEnd);
    if (std::string_view(frontEnd) == "dialog") {
      QuietView view;
      UpdaterState state;
      DialogBehaviourOptions options;
      options.programDir = package_.str();
      DialogBehaviour behaviour(view, state, std::move(options));
      behaviour.OnInitDialog();
      behaviour.OnUpdateClicked();
    } else {
      std::vector<std::string> args = {"update", "--dir", package_.str()};
      if (std::string_view(frontEnd) == "update --all") args.push_back("--all");
      EXPECT_EQ(Qmd318(args).status, 1);
    }
    const std::vector<Entry> entries = journal.Take();
    ASSERT_EQ(entries.size(), 1u);
    const Entry& entry = entries[0];
    EXPECT_EQ(entry.at("MESSAGE_ID"), kUpdateEndedMessageId);
    EXPECT_EQ(entry.at("QMD318_RESULT"), "not_started");
    EXPECT_EQ(entry.at("QMD318_REASON"), "busy");
    EXPECT_EQ(entry.at("QMD318_LOCATION"), "1-2");
    EXPECT_EQ(entry.at("PRIORITY"), "4");
    EXPECT_NE(entry.at("QMD318_HOLDER").find(pid), std::string::npos) << entry.at("QMD318_HOLDER");
  }
}

// A package the trusted key did not sign: one entry of its own, none of an update.
TEST_F(PrivateRun, RefusedPackageIsOneEntryOfItsOwn) {
  JournalSocket journal;
  test::ScratchDir keys{"qmd-journal-keys"};
  test::MinisignSigner maker(keys, "maker");
  std::filesystem::create_directories(keys.File("trusted"));
  std::filesystem::copy_file(maker.publicKey(), keys.File("trusted/maker.pub"));
  QuietView view;
  UpdaterState state;
  DialogBehaviourOptions options;
  options.programDir = package_.str();
  options.trust.keyFolders = {keys.File("trusted")};
  DialogBehaviour behaviour(view, state, std::move(options));
  behaviour.OnInitDialog();
  behaviour.OnUpdateClicked();
  const std::vector<Entry> entries = journal.Take();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].at("MESSAGE_ID"), kPackageRefusedMessageId);
  EXPECT_EQ(entries[0].at("QMD318_SIGNATURE"), "no_signature");
  EXPECT_EQ(entries[0].at("QMD318_PACKAGE"), package_.str());
  EXPECT_EQ(entries[0].at("QMD318_FN"), "firmware.mot");
  EXPECT_EQ(entries[0].at("MESSAGE"), "QMD-318 update package " + package_.str() +
                                          " (Ver 2.00, firmware.mot) refused: the package is not signed");
}

// No journal: the update ends as it would otherwise and says nothing of it,
// and --version tells whether updates go to the journal.
TEST_F(PrivateRun, NoJournalNoHarm) {
  StartSim("ttyACM1", "1-1.2", {"--model", "0467"});
  const std::vector<std::string> update = {"update", "--dir", package_.str(), "--yes"};
  for (const bool journalRuns : {false, true}) {
    SCOPED_TRACE(journalRuns ? "a journal" : "no journal");
    std::optional<JournalSocket> journal;
    if (journalRuns) journal.emplace();
    const test::ChildResult run = Qmd318(update);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("QMD-318 Error(-2)"), std::string::npos) << run.err;
    EXPECT_EQ((run.out + run.err).find("journal"), std::string::npos) << run.out << run.err;
    EXPECT_TRUE(test::ReadFile(package_.File("update.log")).ends_with("Update unsuccessful.\r\n"));
    if (journal) {
      EXPECT_EQ(journal->Take().size(), 1u);
    }
    EXPECT_NE(Qmd318({"--version"}).out.find(
                  journalRuns ? "journal: each update's end goes to the system journal\n"
                              : "journal: no system journal runs here; updates are not sent to one\n"),
              std::string::npos);
  }
}

}  // namespace
}  // namespace qmd::cli
