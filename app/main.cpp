/*
 * Entry point: builds the updater before Qt starts, then runs InitInstance with Qt's argument
 * list.
 */
#include <QApplication>

#include "app/program_dir.h"
#include "app/updater_app.h"

int main(int argc, char** argv) {
  const std::string executable = qmd::ExecutablePath();
  qmd::UpdaterApp app(executable);

  QApplication qtApplication(argc, argv);
  // An unknown executable path leaves Qt's default application name.
  if (!executable.empty()) {
    QCoreApplication::setApplicationName(
        QString::fromStdString(qmd::ApplicationNameOf(executable)));
  }
  return app.InitInstance(QCoreApplication::arguments());
}
