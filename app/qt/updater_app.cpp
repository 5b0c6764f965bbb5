#include "app/qt/updater_app.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>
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
namespace {

// When the display connection breaks, the toolkit ends the program with
// exit() from inside whatever event dispatch noticed it, in the middle of an
// update too; exit handlers still run, and this one ends that update's log.
UpdaterState* g_stateAtExit = nullptr;

void EndLogAtExit() {
  if (g_stateAtExit != nullptr) EndLogOfLostDisplay(g_stateAtExit->updateLog);
}

class LogEndedAtExit {
 public:
  explicit LogEndedAtExit(UpdaterState& state) {
    static const bool registered = std::atexit(EndLogAtExit) == 0;
    static_cast<void>(registered);
    g_stateAtExit = &state;
  }
  ~LogEndedAtExit() { g_stateAtExit = nullptr; }
  LogEndedAtExit(const LogEndedAtExit&) = delete;
  LogEndedAtExit& operator=(const LogEndedAtExit&) = delete;
};

}  // namespace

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
    const std::string programDir = dialogOptions.programDir.value_or(GetProgramDir());
    if (!TraceFile::Create(parser.value(options.trace).toStdString(), error,
                           PackageFilesInUse(programDir))
             .IsOpen()) {
      std::fprintf(stderr, "%s: cannot record the trace: %s\n",
                   qPrintable(QCoreApplication::applicationName()), error.c_str());
      return 1;
    }
    dialogOptions.makePortAccess =
        TraceEveryUpdate(parser.value(options.trace).toStdString(), programDir, "qmd318-updater",
                         MakeDiscoveredPortAccess);
  }
  const LogEndedAtExit logEndedAtExit(state_);
  UpdaterDialog dialog(std::move(*layout), state_, std::move(dialogOptions));
  StopSignals stopSignals;
  QObject::connect(&stopSignals, &StopSignals::received, &dialog, &UpdaterDialog::OnStopRequest);
  std::optional<ScreenshotOnFirstPaint> screenshot;
  if (parser.isSet(options.screenshot)) screenshot.emplace(dialog, parser.value(options.screenshot));
  dialog.exec();
  return 0;
}

}  // namespace qmd
