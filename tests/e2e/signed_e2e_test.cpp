// qmd318 update over packages signed by the real minisign, with a key trusted
// beside a portable copy of the program: the highest sequence this machine
// has installed is kept in the history file, across runs.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "tests/signing/minisign_signer.h"
#include "tests/support/child_process.h"
#include "tests/support/firmware_files.h"
#include "tests/support/report_schema.h"
#include "tests/support/scratch_dir.h"

namespace qmd::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::vector<nlohmann::json> JsonLines(const std::string& text) {
  std::vector<nlohmann::json> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
  return lines;
}

class SignedRun : public ::testing::Test {
 protected:
  SignedRun() : signer_(dir_, "maker") {}

  void SetUp() override {
    // A portable copy trusts the keys beside it, never those of the build tree.
    fs::create_directories(dir_.path() / "bin" / "trusted-keys");
    fs::copy_file(QMD318_BINARY, program_);
    fs::copy_file(signer_.publicKey(), dir_.path() / "bin" / "trusted-keys" / "maker.pub");
    fs::create_directories(package_);
    WriteProgramDir(package_, FirmwareBytes());
    sim_ = std::make_unique<ChildProcess>(std::vector<std::string>{
        QMD318_SIM_BINARY, "--link", dir_.str() + "/dev/ttyACM3", "--sysfs", dir_.str() + "/sys",
        "--usb-location", "1-1.4", "--serial", "QMD0042"});
    ASSERT_TRUE(sim_->WaitForOutput("\n", 10s)) << sim_->err();
  }

  ChildResult Run(std::vector<std::string> argv) const {
    argv.insert(argv.begin(), program_);
    ChildOptions options;
    options.extraEnv = {"QMD318_SYSFS=" + dir_.str() + "/sys",
                        "QMD318_DEVDIR=" + dir_.str() + "/dev"};
    return RunChild(argv, options, 180s);
  }

  // The package as a maker releases it: its manifest at `sequence`, signed.
  void Release(int sequence) {
    const ChildResult made =
        Run({"package", "manifest", package_, "--sequence", std::to_string(sequence)});
    ASSERT_EQ(made.status, 0) << made.err;
    signer_.Sign(package_ + "/Update318Pkg.json", "Norvale release key");
  }

  ChildResult Update(std::vector<std::string> extra) const {
    std::vector<std::string> argv = {"update", "--dir", package_, "--yes", "--port", "usb:1-1.4"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    return Run(argv);
  }

  ScratchDir dir_;
  MinisignSigner signer_;
  std::string program_ = dir_.str() + "/bin/qmd318";
  std::string package_ = dir_.str() + "/pkg";
  std::unique_ptr<ChildProcess> sim_;
};

// Each run is a process of its own on one history file: what one installed,
// the next one knows.
TEST_F(SignedRun, OlderPackageIsRefusedAfterANewerOneWasInstalled) {
  const std::string db = dir_.File("state/history.db");
  const std::string report = dir_.File("report.jsonl");
  const std::vector<std::string> kept = {"--history", db, "--report", report};
  const auto withKept = [&](std::vector<std::string> extra) {
    extra.insert(extra.end(), kept.begin(), kept.end());
    return extra;
  };

  Release(12);
  const ChildResult newer = Update(withKept({}));
  ASSERT_EQ(newer.status, 0) << newer.err;
  EXPECT_NE(newer.err.find("Package: signed by key "), std::string::npos) << newer.err;

  Release(11);
  const ChildResult older = Update(withKept({}));
  EXPECT_EQ(older.status, 1);
  EXPECT_NE(older.err.find("refused: sequence 11 is older than 12, already accepted"),
            std::string::npos)
      << older.err;
  EXPECT_EQ(Run({"package", "verify", package_, "--history", db}).status, 1);

  // A dry run of a newer package reads the floor and leaves it: 11 is still
  // refused and 12 accepted.
  Release(13);
  const ChildResult dry = Update({"--dry-run", "--history", db});
  EXPECT_EQ(dry.status, 0) << dry.err;
  Release(12);
  const ChildResult sameAsFloor = Run({"package", "verify", package_, "--history", db});
  EXPECT_EQ(sameAsFloor.status, 0) << sameAsFloor.out << sameAsFloor.err;

  // Older on purpose: accepted as far as the erase question.
  Release(11);
  const ChildResult refusedDry = Update({"--dry-run", "--history", db});
  EXPECT_EQ(refusedDry.status, 1);
  const ChildResult allowed = Update({"--dry-run", "--history", db, "--allow-downgrade"});
  EXPECT_EQ(allowed.status, 0) << allowed.err;
  EXPECT_NE(allowed.out.find("sequence 11"), std::string::npos) << allowed.out;

  // The history's rows are the updates that reached the logger; the report
  // also has the refused one, with the check that refused it.
  const ChildResult shown = Run({"history", "--history", db, "--json"});
  ASSERT_EQ(shown.status, 0) << shown.err;
  std::vector<std::string> rowSignatures;
  for (const auto& row : JsonLines(shown.out)) {
    if (!row.at("dry_run").get<bool>()) rowSignatures.push_back(row.at("signature"));
  }
  std::vector<std::string> recordSignatures;
  for (const auto& record : JsonLines(ReadFile(report))) {
    recordSignatures.push_back(record.at("signature"));
  }
  ASSERT_EQ(recordSignatures.size(), 2u) << ReadFile(report);
  const std::string& first = recordSignatures[0];
  ASSERT_EQ(first.rfind("valid key=", 0), 0u) << first;
  const std::string keyId = first.substr(5, first.find(" sequence") - 5);
  EXPECT_EQ(recordSignatures,
            (std::vector<std::string>{"valid" + keyId + " sequence=12",
                                      "older_sequence" + keyId + " sequence=11 floor=12"}));
  EXPECT_EQ(rowSignatures, (std::vector<std::string>{"valid" + keyId + " sequence=12"}));
  EXPECT_EQ(ReportFaults(report), "");
}

// A history that cannot be opened stops nothing, and the status says that the
// sequence was not compared.
TEST_F(SignedRun, UnreadableHistoryIsSaidAndStopsNothing) {
  Release(11);
  WriteFile(dir_.path() / "a-file", "");
  const ChildResult dry = Update({"--dry-run", "--history", dir_.str() + "/a-file/history.db"});
  EXPECT_EQ(dry.status, 0) << dry.err;
  EXPECT_NE(dry.out.find("sequence 11; not compared with older ones: no history to read"),
            std::string::npos)
      << dry.out;
}

}  // namespace
}  // namespace qmd::test
