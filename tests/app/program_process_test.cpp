// The built program itself, started from a folder that holds a resource library.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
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

// A Linux shared object named like the library: with a dynamic loader its
// constructor would write the marker file. The program reads it as data,
// says it is no library, and shows the built-in dialog.
TEST(Program, SharedObjectBesideTheProgramNeverRuns) {
  QTemporaryDir work;
  ASSERT_TRUE(work.isValid());
  const QString shot = work.filePath("shot.png");
  const QString marker = work.filePath("marker");
  // Without a control file a box would come before the dialog.
  QFile control(work.filePath("Update318Mng.txt"));
  ASSERT_TRUE(control.open(QIODevice::WriteOnly));
  control.write("#TT t\r\n#PV v\r\n#FK BIN\r\n#FN fw.bin\r\n#LG u.log\r\n");
  control.close();

  QProcess program;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("QMD_TEST_MARKER"), marker);
  program.setProcessEnvironment(environment);
  program.start(QStringLiteral(QMD_ELF_PROGRAM),
                {QStringLiteral("--dir"), work.path(), QStringLiteral("--screenshot"), shot});
  ASSERT_TRUE(program.waitForStarted(10000));
  QElapsedTimer waited;
  waited.start();
  while (!QFileInfo(shot).size() && waited.elapsed() < 30000 &&
         program.state() == QProcess::Running) {
    program.waitForFinished(50);
  }
  const bool painted = QFileInfo(shot).size() > 0;
  program.kill();
  program.waitForFinished(10000);

  EXPECT_TRUE(painted) << "the built-in dialog did not show";
  EXPECT_FALSE(QFileInfo::exists(marker)) << "code from the library ran";
  const QByteArray errors = program.readAllStandardError();
  EXPECT_TRUE(errors.contains("QMD318UpdateRes.dll: not a Windows DLL; using the built-in resources"))
      << errors.toStdString();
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
