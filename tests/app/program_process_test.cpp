// The built program itself, started from a folder that holds a resource library.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <sys/resource.h>

#include <cstdio>
#include <ostream>
#include <string>

namespace qmd::test {
namespace {

TEST(Program, LibraryWithoutDialogEndsAtOnceWithoutWindow) {
  QTemporaryDir work;
  ASSERT_TRUE(work.isValid());
  const QString shot = work.filePath("shot.png");

  QProcess program;
  program.start(QStringLiteral(QMD_NO_DIALOG_PROGRAM),
                {QStringLiteral("--dir"), work.path(), QStringLiteral("--screenshot"), shot});
  ASSERT_TRUE(program.waitForStarted(10000));
  // Generous: a shown dialog would wait for the user forever.
  const bool ended = program.waitForFinished(30000);
  if (!ended) program.kill();
  ASSERT_TRUE(ended);
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 0);
  EXPECT_TRUE(program.readAllStandardOutput().isEmpty());
  EXPECT_TRUE(program.readAllStandardError().contains("has no readable dialog 102"));
  EXPECT_FALSE(QFileInfo::exists(shot)) << "a window was painted";
}

// What a program copy did when started on a folder with a control file and
// left until its first paint or its end (it is killed then).
struct Started {
  bool painted = false;
  bool endedByItself = false;
  int exitCode = -1;
  QByteArray errors;
};

Started RunUntilPainted(const QString& programPath, const QTemporaryDir& work,
                        const QProcessEnvironment& environment =
                            QProcessEnvironment::systemEnvironment()) {
  const QString shot = work.filePath("shot.png");
  // Without a control file a box would come before the dialog.
  QFile control(work.filePath("Update318Mng.txt"));
  if (control.open(QIODevice::WriteOnly)) {
    control.write("#TT t\r\n#PV v\r\n#FK BIN\r\n#FN fw.bin\r\n#LG u.log\r\n");
    control.close();
  }
  QProcess program;
  program.setProcessEnvironment(environment);
  program.start(programPath,
                {QStringLiteral("--dir"), work.path(), QStringLiteral("--screenshot"), shot});
  Started started;
  if (!program.waitForStarted(10000)) return started;
  QElapsedTimer waited;
  waited.start();
  while (!QFileInfo(shot).size() && waited.elapsed() < 30000 &&
         program.state() == QProcess::Running) {
    program.waitForFinished(50);
  }
  started.painted = QFileInfo(shot).size() > 0;
  started.endedByItself = program.state() == QProcess::NotRunning &&
                          program.exitStatus() == QProcess::NormalExit;
  started.exitCode = program.exitCode();
  program.kill();
  program.waitForFinished(10000);
  started.errors = program.readAllStandardError();
  return started;
}

// A Linux shared object named like the library: with a dynamic loader its
// constructor would write the marker file. The program reads it as data,
// says it is no library, and shows the built-in dialog.
TEST(Program, SharedObjectBesideTheProgramNeverRuns) {
  QTemporaryDir work;
  ASSERT_TRUE(work.isValid());
  const QString marker = work.filePath("marker");
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("QMD_TEST_MARKER"), marker);
  const Started started = RunUntilPainted(QStringLiteral(QMD_ELF_PROGRAM), work, environment);

  EXPECT_TRUE(started.painted) << "the built-in dialog did not show";
  EXPECT_FALSE(QFileInfo::exists(marker)) << "code from the library ran";
  EXPECT_TRUE(started.errors.contains(
      "QMD318UpdateRes.dll: not a Windows DLL; using the built-in resources"))
      << started.errors.toStdString();
}

// Libraries past the reader's bounds: 65,535 controls (once a stack overflow
// in the toolkit's painting) and 200 pictures of one 4000x4000 bitmap (once
// 3.6 GB before any window showed). Neither crashes; each is said on stderr;
// the program's peak memory stays low (printed: a figure for the notes).
TEST(Program, LibrariesPastTheBoundsAreRefusedWithoutCrash) {
  const struct {
    const char* program;
    const char* error;
    bool window;  // the built-in dialog shows instead
  } cases[] = {
      {QMD_MANY_CONTROLS_PROGRAM, "has no readable dialog 102 (a template of at most 256 controls)",
       false},
      {QMD_BIG_BITMAPS_PROGRAM,
       "QMD318UpdateRes.dll: its pictures would take 62 MiB decoded (at most 32 MiB); using the "
       "built-in resources",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const Started started = RunUntilPainted(QString::fromUtf8(c.program), work);
    EXPECT_EQ(started.painted, c.window);
    if (!c.window) {
      EXPECT_TRUE(started.endedByItself);
      EXPECT_EQ(started.exitCode, 0);
    }
    EXPECT_TRUE(started.errors.contains(c.error)) << started.errors.toStdString();
    // Each test runs in a process of its own: the largest child is this one.
    struct rusage usage {};
    ASSERT_EQ(::getrusage(RUSAGE_CHILDREN, &usage), 0);
    std::printf("largest peak memory so far (%s): %.1f MiB\n", c.program, usage.ru_maxrss / 1024.0);
    EXPECT_LT(usage.ru_maxrss, 512 * 1024);  // KiB
  }
}

struct NoDisplayCase {
  const char* name;
  QStringList arguments;
  int exitCode;
  const char* expectedOnStdout;
  const char* expectedOnStderr;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const NoDisplayCase& c, std::ostream* out) { *out << c.name; }

class NoDisplayTest : public ::testing::TestWithParam<NoDisplayCase> {};

// Without a window system the program still answers --help and says why no
// dialog appears, instead of Qt's abort about platform plugins.
TEST_P(NoDisplayTest, AnswersWithoutAbort) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
    environment.remove(QString::fromLatin1(name));
  }
  QProcess program;
  program.setProcessEnvironment(environment);
  program.start(QStringLiteral(QMD_UPDATER_PROGRAM), GetParam().arguments);
  ASSERT_TRUE(program.waitForFinished(30000));
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), GetParam().exitCode);
  EXPECT_TRUE(QString::fromUtf8(program.readAllStandardOutput())
                  .contains(QString::fromUtf8(GetParam().expectedOnStdout)));
  EXPECT_TRUE(QString::fromUtf8(program.readAllStandardError())
                  .contains(QString::fromUtf8(GetParam().expectedOnStderr)));
}

INSTANTIATE_TEST_SUITE_P(
    , NoDisplayTest,
    ::testing::Values(
        NoDisplayCase{"Help", {QStringLiteral("--help")}, 0, "--dir <DIR>", ""},
        NoDisplayCase{"NoArguments", {}, 1, "", "no display to show the dialog on"},
        NoDisplayCase{"UnknownOption", {QStringLiteral("--bogus")}, 1, "", "Unknown option 'bogus'"}),
    [](const ::testing::TestParamInfo<NoDisplayCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qmd::test
