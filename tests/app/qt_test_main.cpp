// GoogleTest under a QApplication on the offscreen platform (also when the
// build lists the tests, where no test ENVIRONMENT applies).
#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("qmd318-updater"));
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
