/*
 * Loads the resource library beside the executable, then runs the update dialog once from the
 * active resources and ends with status 0.
 */
#include "app/updater_app.h"

#include <QApplication>
#include <cstdio>
#include <optional>

#include "app/command_line.h"
#include "app/dialog_layout.h"
#include "app/program_dir.h"
#include "app/screenshot.h"
#include "app/updater_dialog.h"
#include "update/control_settings.h"

namespace qmd {

UpdaterApp::UpdaterApp(const std::string& executablePath) {
  // With no path, resourceLibrary_ stays null and the built-in resources remain active.
  if (executablePath.empty()) return;
  const std::string path = JoinPath(ProgramDirOf(executablePath), kResourceLibraryName);
  ResourceLibrary library = LoadResourceLibrary(path);
  // The problem is only reported; the source is moved in as it was loaded.
  if (!library.problem.empty()) {
    std::fprintf(stderr, "%s: %s; using the built-in resources\n", path.c_str(),
                 library.problem.c_str());
  }
  resourceLibrary_ = std::move(library.source);
}

int UpdaterApp::InitInstance(const QStringList& arguments) {
  QCoreApplication::setOrganizationName(QStringLiteral("Norvale Instruments"));

  QCommandLineParser parser;
  const UpdaterOptions options = AddUpdaterOptions(parser);
  parser.process(arguments);

  const bool fromLibrary = resourceLibrary_ != nullptr;
  // The library becomes the active source only here, after the command line is processed.
  if (fromLibrary) SetActiveResources(std::move(resourceLibrary_));

  std::optional<DialogLayout> layout = LoadDialogLayout(ActiveResources());
  // Without its layout the dialog cannot be created: the program just ends,
  // with no box; a line on standard error says why.
  if (!layout) {
    // Only a library without the layout is reported; the built-in resources fail silently.
    if (fromLibrary) {
      std::fprintf(stderr, "%s has no readable dialog 102; no window to show\n",
                   kResourceLibraryName);
    }
    return 0;
  }

  UpdaterDialogOptions dialogOptions;
  if (parser.isSet(options.dir)) dialogOptions.programDir = parser.value(options.dir).toStdString();
  UpdaterDialog dialog(std::move(*layout), state_, std::move(dialogOptions));
  // Declared after the dialog, so it is destroyed before the dialog it was given.
  std::optional<ScreenshotOnFirstPaint> screenshot;
  if (parser.isSet(options.screenshot)) screenshot.emplace(dialog, parser.value(options.screenshot));
  dialog.exec();
  return 0;
}

}  // namespace qmd
