/*
 * Declares the updater's command line on a QCommandLineParser: help, version, an optional
 * control-file argument and four options that each take a value. The options are returned so the
 * caller can read their values once the parser has processed the arguments. WindowSystemAvailable
 * judges from the environment alone whether a window system can be reached.
 */
#include "app/qt/command_line.h"

#include <QString>
#include <cstdlib>

namespace qmd {
namespace {

bool EnvironmentSet(const char* name) {
  // Unset and set-but-empty are both treated as not set.
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

}  // namespace

UpdaterOptions AddUpdaterOptions(QCommandLineParser& parser) {
  parser.setApplicationDescription(
      QStringLiteral("Rewrites the firmware of a QMD-318 data logger connected by USB."));
  parser.addHelpOption();
  parser.addVersionOption();
  // The third argument is what the help's usage line shows; the brackets mark the file as
  // optional.
  parser.addPositionalArgument(
      QStringLiteral("control-file"),
      QStringLiteral("An Update318Mng.txt: its folder holds the firmware and the log (as --dir)."),
      QStringLiteral("[control-file]"));
  // Options are looked up by name, so these returned copies read the values the parser stored.
  UpdaterOptions options{
      QCommandLineOption(
          QStringLiteral("dir"),
          QStringLiteral("Read the control file, firmware and log from DIR instead of the "
                         "program's directory (an installed copy also takes the resource "
                         "library from there when none lies beside it)."),
          QStringLiteral("DIR")),
      QCommandLineOption(QStringLiteral("screenshot"),
                         QStringLiteral("Save a PNG of the window to FILE once it is first painted."),
                         QStringLiteral("FILE")),
      QCommandLineOption(QStringLiteral("trace"),
                         QStringLiteral("Record every byte to and from the logger in FILE (JSON "
                                        "lines); a second update of the session goes to FILE.2, "
                                        "and so on."),
                         QStringLiteral("FILE")),
      QCommandLineOption(QStringLiteral("history"),
                         QStringLiteral("Keep the history of every update in FILE instead of "
                                        "$XDG_STATE_HOME/qmd318-updater/history.db."),
                         QStringLiteral("FILE")),
  };
  parser.addOption(options.dir);
  parser.addOption(options.screenshot);
  parser.addOption(options.trace);
  parser.addOption(options.history);
  return options;
}

// No connection is tried: any one non-empty variable makes this true, even one naming a display
// that cannot be reached.
bool WindowSystemAvailable() {
  return EnvironmentSet("QT_QPA_PLATFORM") || EnvironmentSet("DISPLAY") ||
         EnvironmentSet("WAYLAND_DISPLAY");
}

}  // namespace qmd
