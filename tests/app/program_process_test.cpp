// The built program itself, started from a folder that holds a resource library.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

namespace qmd::test {
namespace {

TEST(Program, LibraryWithoutLayoutEndsAtOnceWithoutWindow) {
  QTemporaryDir work;
  ASSERT_TRUE(work.isValid());
  const QString shot = work.filePath("shot.png");

  QProcess program;
  program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  program.start(QStringLiteral(QMD_NO_LAYOUT_PROGRAM),
                {QStringLiteral("--dir"), work.path(), QStringLiteral("--screenshot"), shot});
  ASSERT_TRUE(program.waitForStarted(10000));
  // Generous: a shown dialog would wait for the user forever.
  const bool ended = program.waitForFinished(30000);
  if (!ended) program.kill();
  ASSERT_TRUE(ended);
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 0);
  EXPECT_TRUE(program.readAllStandardOutput().isEmpty());
  EXPECT_FALSE(QFileInfo::exists(shot)) << "a window was painted";
}

}  // namespace
}  // namespace qmd::test
