#include "app/qt/updater_app.h"

#include <QApplication>
#include <cstdio>
#include <optional>

#include "app/library_beside.h"
#include "app/qt/command_line.h"
#include "app/qt/dialog_layout.h"
#include "link/executable_path.h"
#include "app/qt/program_folder.h"
#include "app/qt/screenshot.h"
#include "app/qt/stop_signals.h"
#include "app/qt/updater_dialog.h"
#include "trace/trace_every_update.h"
#include "trace/trace_file.h"
#include "update/control_settings.h"

namespace qmd {

UpdaterApp::UpdaterApp(const std::string& executablePath)
    : installed_(!executablePath.empty() && IsInstalledCopy(ProgramDirOf(executablePath))),
      resourceLibrary_(LoadLibraryBeside(executablePath)) {}

int UpdaterApp::InitInstance(const QStringList& arguments) {
  QCoreApplication::setOrganizationName(QStringLiteral("Norvale Instruments"));

  QCommandLineParser parser;
  const UpdaterOptions options = AddUpdaterOptions(parser);
  parser.process(arguments);

  const bool fromLibrary = resourceLibrary_ != nullptr;
  if (fromLibrary) SetActiveResources(std::move(resourceLibrary_));

  // Without its layout the dialog cannot be created: the program just ends, with no box.
  if (!ActiveResourcesHaveDialog(fromLibrary)) return 0;
  std::optional<DialogLayout> layout = LoadDialogLayout(ActiveResources());
  if (!layout) return 0;

  UpdaterDialogOptions dialogOptions;
  ProgramFolderRequest folder;
  folder.installed = installed_;
  if (parser.isSet(options.dir)) folder.dirOption = parser.value(options.dir).toStdString();
  if (!parser.positionalArguments().isEmpty()) {
    folder.fileArgument = parser.positionalArguments().constFirst().toStdString();
  }
  dialogOptions.programDir = ProgramFolderFor(folder, AskForProgramFolder);
  if (parser.isSet(options.trace)) {
    // Refused at the start, while the user can still be told on the terminal.
    std::string error;
    if (!TraceFile::Create(parser.value(options.trace).toStdString(), error).IsOpen()) {
      std::fprintf(stderr, "%s: cannot record the trace: %s\n",
                   qPrintable(QCoreApplication::applicationName()), error.c_str());
      return 1;
    }
    dialogOptions.makePortAccess = TraceEveryUpdate(parser.value(options.trace).toStdString(),
                                                    "qmd318-updater", MakeDiscoveredPortAccess);
  }
  UpdaterDialog dialog(std::move(*layout), state_, std::move(dialogOptions));
  StopSignals stopSignals;
  QObject::connect(&stopSignals, &StopSignals::received, &dialog, &UpdaterDialog::OnStopRequest);
  std::optional<ScreenshotOnFirstPaint> screenshot;
  if (parser.isSet(options.screenshot)) screenshot.emplace(dialog, parser.value(options.screenshot));
  dialog.exec();
  return 0;
}

}  // namespace qmd
