/*
 * Starts the dialog program. It sets the version and builds UpdaterApp from the executable's path.
 * Without a window system it answers on the terminal through a plain QCoreApplication; otherwise
 * it creates QApplication and hands the arguments to InitInstance. The check comes before
 * QApplication is constructed, since that constructor is what aborts without a platform.
 */
#include <QApplication>
#include <cstdio>

#include "app/qt/command_line.h"
#include "app/qt/updater_app.h"
#include "base/executable_path.h"

namespace {

// No window system: answer --help and bad arguments as usual, and otherwise
// say plainly why no dialog appears instead of Qt's abort.
int RunWithoutWindowSystem(qmd::UpdaterApp& app, int argc, char** argv) {
  QCoreApplication core(argc, argv);
  QCommandLineParser parser;
  const qmd::UpdaterOptions options = qmd::AddUpdaterOptions(parser);
  // --version is handled first so that it can print the resource library too.
  if (parser.parse(QCoreApplication::arguments()) && parser.isSet(QStringLiteral("version"))) {
    std::fputs(app.VersionText(parser, options).c_str(), stdout);
    return 0;
  }
  // process() answers --help and bad options itself and ends the program there; only when it
  // returns is the missing display reported.
  parser.process(core);
  std::fprintf(stderr,
               "%s: no display to show the dialog on (DISPLAY and WAYLAND_DISPLAY are not "
               "set); in a terminal use: qmd318 update\n",
               qPrintable(QCoreApplication::applicationName()));
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication::setApplicationVersion(QStringLiteral(QMD_VERSION));
  const std::string executable = qmd::ExecutablePath();
  qmd::UpdaterApp app(executable);
  if (!qmd::WindowSystemAvailable()) return RunWithoutWindowSystem(app, argc, argv);

  QApplication qtApplication(argc, argv);
  // An unknown path keeps Qt's own application name.
  if (!executable.empty()) {
    QCoreApplication::setApplicationName(
        QString::fromStdString(qmd::ApplicationNameOf(executable)));
  }
  return app.InitInstance(QCoreApplication::arguments());
}
