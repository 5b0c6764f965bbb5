// Every file the programs write goes through one opener: the update log (a
// name from the package), a trace and convert's image (names the user typed).
// Each target below is written or refused, and nothing else of the package
// or around it changes.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>

#include "base/update_log.h"
#include "cli/image_output.h"
#include "tests/support/scratch_dir.h"
#include "trace/trace_file.h"
#include "update/update_command.h"

namespace qmd {
namespace {

namespace fs = std::filesystem;

enum class Writer { Log, Trace, Image };
enum Outcome { kRefused, kWritten };

// Every file below `root` with its bytes (links and special files by kind),
// so that any change shows.
std::map<std::string, std::string> Snapshot(const fs::path& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string name = entry.path().lexically_relative(root).string();
    if (entry.is_symlink()) {
      files[name] = "-> " + fs::read_symlink(entry.path()).string();
    } else if (entry.is_regular_file()) {
      files[name] = test::ReadFile(entry.path());
    } else {
      files[name] = entry.is_directory() ? "<dir>" : "<special>";
    }
  }
  return files;
}

// The package folder pkg/ inside `root`, with what a hostile one might hold.
void MakePackage(const fs::path& root) {
  const fs::path pkg = root / "pkg";
  fs::create_directories(pkg / "logs");
  fs::create_directories(root / "elsewhere");
  test::WriteFile(pkg / "Update318Mng.txt",
                  "#TT t\r\n#PV v\r\n#FK MOT\r\n#FN firmware.mot\r\n#LG update.log\r\n");
  test::WriteFile(pkg / "firmware.mot", "S9030000FC\n");
  test::WriteFile(pkg / "old.log", "the previous log\r\n");
  test::WriteFile(root / "outside.log", "not the package's\n");
  fs::create_symlink(root / "outside.log", pkg / "link.log");
  fs::create_symlink("/dev/null", pkg / "device.log");
  fs::create_directory_symlink(root / "elsewhere", pkg / "linked");
  fs::create_hard_link(pkg / "firmware.mot", pkg / "hard.log");
  ASSERT_EQ(::mkfifo((pkg / "fifo.log").c_str(), 0600), 0);
}

bool Write(Writer writer, const fs::path& pkg, const std::string& name) {
  const std::string typed = name.starts_with('/') ? name : (pkg / name).string();
  switch (writer) {
    case Writer::Log: {
      UpdateLog log;
      log.AddLogLine("Update Start");
      log.StartLogFile(pkg.string(), name, PackageFilesInUse(pkg.string()));
      return log.FinishLogFile() == kLogWritten;
    }
    case Writer::Trace: {
      std::string error;
      TraceFile file = TraceFile::Create(typed, error, PackageFilesInUse(pkg.string()));
      return file.IsOpen() && file.Append("{}\n");
    }
    case Writer::Image: {
      std::string error;
      const FirmwareImage image;
      return cli::WriteImageFile(typed, (pkg / "firmware.mot").string(), image, error);
    }
  }
  return false;
}

TEST(OutputTargets, WrittenOrRefusedAndNothingElseChanged) {
  struct Row {
    const char* name;  // below pkg/; "@" stands for the scratch folder's absolute path
    Outcome log, trace, image;
    const char* changed;  // the file a write changes, relative to the scratch folder
  };
  const Row rows[] = {
      {"firmware.mot", kRefused, kRefused, kRefused, ""},
      {"hard.log", kRefused, kRefused, kRefused, ""},  // the firmware by another name
      {"Update318Mng.txt", kRefused, kRefused, kWritten, "pkg/Update318Mng.txt"},
      {"link.log", kRefused, kWritten, kWritten, "outside.log"},
      {"device.log", kRefused, kRefused, kRefused, ""},
      {"fifo.log", kRefused, kRefused, kRefused, ""},
      {"logs", kRefused, kRefused, kRefused, ""},
      {"../outside.log", kRefused, kWritten, kWritten, "outside.log"},
      {"logs/../../outside.log", kRefused, kWritten, kWritten, "outside.log"},
      {"@/pkg/new.log", kRefused, kWritten, kWritten, "pkg/new.log"},
      {"linked/new.log", kRefused, kWritten, kWritten, "elsewhere/new.log"},
      {"new.log", kWritten, kWritten, kWritten, "pkg/new.log"},
      {"./logs/new.log", kWritten, kWritten, kWritten, "pkg/logs/new.log"},
      {"old.log", kWritten, kWritten, kWritten, "pkg/old.log"},
  };
  for (const Writer writer : {Writer::Log, Writer::Trace, Writer::Image}) {
    for (const Row& row : rows) {
      const test::ScratchDir dir;
      MakePackage(dir.path());
      std::string name = row.name;
      if (name.starts_with('@')) name = dir.str() + name.substr(1);
      const Outcome expected =
          writer == Writer::Log ? row.log : writer == Writer::Trace ? row.trace : row.image;
      SCOPED_TRACE(std::string(row.name) + " as " +
                   (writer == Writer::Log ? "log" : writer == Writer::Trace ? "trace" : "image"));

      std::map<std::string, std::string> before = Snapshot(dir.path());
      const bool written = Write(writer, dir.path() / "pkg", name);
      EXPECT_EQ(written, expected == kWritten);
      std::map<std::string, std::string> after = Snapshot(dir.path());
      if (written) {
        const fs::path changed = dir.path() / row.changed;
        ASSERT_TRUE(fs::is_regular_file(changed));
        EXPECT_NE(after[row.changed], before[row.changed]);
        if (!before.contains(row.changed)) {
          const mode_t mask = ::umask(0);
          ::umask(mask);
          EXPECT_EQ(static_cast<mode_t>(fs::status(changed).permissions()), 0644 & ~mask);
        }
        before.erase(row.changed);
        after.erase(row.changed);
      }
      EXPECT_EQ(after, before);
    }
  }
}

}  // namespace
}  // namespace qmd
