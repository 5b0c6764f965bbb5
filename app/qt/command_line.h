#pragma once
// The dialog program's command line, shared by the dialog start and the
// display-less path that can still answer --help.

#include <QCommandLineOption>
#include <QCommandLineParser>

namespace qmd {

struct UpdaterOptions {
  QCommandLineOption dir;
  QCommandLineOption screenshot;
  QCommandLineOption trace;
  QCommandLineOption history;
};

// Adds --help, --version, --dir, --screenshot, --trace, --history and the control-file argument to `parser`.
UpdaterOptions AddUpdaterOptions(QCommandLineParser& parser);

// Whether Qt has a window system to open the dialog on; without one
// QApplication aborts with a message about platform plugins.
bool WindowSystemAvailable();

}  // namespace qmd
