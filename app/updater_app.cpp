#include "app/updater_app.h"

#include <QApplication>
#include <QCommandLineParser>
#include <optional>

#include "app/dialog_layout.h"
#include "app/program_dir.h"
#include "app/screenshot.h"
#include "app/updater_dialog.h"
#include "update/control_settings.h"

namespace qmd {

UpdaterApp::UpdaterApp(const std::string& executablePath) {
  if (executablePath.empty()) return;
  resourceLibrary_ =
      LoadResourceLibrary(JoinPath(ProgramDirOf(executablePath), kResourceLibraryName));
}

int UpdaterApp::InitInstance(const QStringList& arguments) {
  QCoreApplication::setOrganizationName(QStringLiteral("Norvale Instruments"));

  QCommandLineParser parser;
  parser.setApplicationDescription(
      QStringLiteral("Rewrites the firmware of a QMD-318 data logger connected by USB."));
  parser.addHelpOption();
  const QCommandLineOption dirOption(
      QStringLiteral("dir"),
      QStringLiteral("Read the control file, firmware and log from DIR instead of the "
                     "program's directory (the resource library still comes from beside "
                     "the program)."),
      QStringLiteral("DIR"));
  const QCommandLineOption screenshotOption(
      QStringLiteral("screenshot"),
      QStringLiteral("Save a PNG of the window to FILE once it is first painted."),
      QStringLiteral("FILE"));
  parser.addOption(dirOption);
  parser.addOption(screenshotOption);
  parser.process(arguments);

  if (resourceLibrary_) SetActiveResources(std::move(resourceLibrary_));

  std::unique_ptr<QWidget> layout = LoadDialogLayout(ActiveResources());
  // Without its layout the dialog cannot be created: the program just ends.
  if (!layout) return 0;

  UpdaterDialogOptions options;
  if (parser.isSet(dirOption)) options.programDir = parser.value(dirOption).toStdString();
  UpdaterDialog dialog(std::move(layout), state_, std::move(options));
  std::optional<ScreenshotOnFirstPaint> screenshot;
  if (parser.isSet(screenshotOption)) screenshot.emplace(dialog, parser.value(screenshotOption));
  dialog.exec();
  return 0;
}

}  // namespace qmd
