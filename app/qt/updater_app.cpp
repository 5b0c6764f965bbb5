#include "app/qt/updater_app.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "app/library_beside.h"
#include "app/qt/command_line.h"
#include "app/qt/dialog_layout.h"
#include "app/qt/program_folder.h"
#include "app/qt/screenshot.h"
#include "app/qt/stop_signals.h"
#include "app/qt/updater_dialog.h"
#include "base/executable_path.h"
#include "trace/trace_every_update.h"
#include "trace/trace_file.h"
#include "update/control_settings.h"

namespace qmd {
namespace {

// When the display connection breaks, the toolkit ends the program with
// exit() from inside whatever event dispatch noticed it, in the middle of an
// update too; exit handlers still run, and this one ends that update's log.
UpdaterState* g_stateAtExit = nullptr;
DialogBehaviour* g_behaviourAtExit = nullptr;

void EndLogAtExit() {
  if (g_stateAtExit != nullptr) EndLogOfLostDisplay(g_stateAtExit->updateLog);
  if (g_behaviourAtExit != nullptr) g_behaviourAtExit->EndHistoryOfLostDisplay();
}

class LogEndedAtExit {
 public:
  explicit LogEndedAtExit(UpdaterState& state) {
    static const bool registered = std::atexit(EndLogAtExit) == 0;
    static_cast<void>(registered);
    g_stateAtExit = &state;
  }
  ~LogEndedAtExit() {
    g_stateAtExit = nullptr;
    g_behaviourAtExit = nullptr;
  }
  // The history's row of the update under way, ended with its log.
  void EndHistoryToo(DialogBehaviour& behaviour) { g_behaviourAtExit = &behaviour; }
  LogEndedAtExit(const LogEndedAtExit&) = delete;
  LogEndedAtExit& operator=(const LogEndedAtExit&) = delete;
};

}  // namespace

UpdaterApp::UpdaterApp(const std::string& executablePath) {
  places_.programDir = executablePath.empty() ? std::string() : ProgramDirOf(executablePath);
  places_.installed = !places_.programDir.empty() && IsInstalledCopy(places_.programDir);
  places_.englishLibrary =
      EnglishLibraryFor(LibraryProgram::Dialog, places_.installed, places_.programDir);
  places_.language = CurrentUserLanguage();
  // The library beside the program is read at once; the other places wait
  // for the package's folder.
  LibraryChoice beside = ChooseResourceLibrary(places_, LibraryFileExists);
  if (beside.origin == LibraryOrigin::BesideProgram) library_ = LoadChosenLibrary(std::move(beside));
}

ProgramFolderRequest UpdaterApp::FolderRequest(const QCommandLineParser& parser,
                                               const UpdaterOptions& options) const {
  ProgramFolderRequest folder;
  folder.installed = places_.installed;
  if (parser.isSet(options.dir)) folder.dirOption = parser.value(options.dir).toStdString();
  if (!parser.positionalArguments().isEmpty()) {
    folder.fileArgument = parser.positionalArguments().constFirst().toStdString();
  }
  return folder;
}

const LibraryChoice& UpdaterApp::ChooseLibrary(const std::optional<std::string>& packageDir) {
  if (!library_) {
    places_.packageDir = packageDir;
    library_ = LoadChosenLibrary(ChooseResourceLibrary(places_, LibraryFileExists));
  }
  return library_->choice;
}

std::string UpdaterApp::VersionText(const QCommandLineParser& parser,
                                    const UpdaterOptions& options) {
  const LibraryChoice& choice = ChooseLibrary(ProgramFolderFor(FolderRequest(parser, options), {}));
  return QCoreApplication::applicationName().toStdString() + " " +
         QCoreApplication::applicationVersion().toStdString() +
         "\nresource library: " + DescribeLibraryChoice(choice) + "\n";
}

int UpdaterApp::InitInstance(const QStringList& arguments) {
  QCoreApplication::setOrganizationName(QStringLiteral("Norvale Instruments"));

  QCommandLineParser parser;
  const UpdaterOptions options = AddUpdaterOptions(parser);
  if (parser.parse(arguments) && parser.isSet(QStringLiteral("version"))) {
    std::fputs(VersionText(parser, options).c_str(), stdout);
    return 0;
  }
  parser.process(arguments);

  // The package's folder first: an installed copy may find its library there.
  UpdaterDialogOptions dialogOptions;
  dialogOptions.programDir = ProgramFolderFor(FolderRequest(parser, options), AskForProgramFolder);
  ChooseLibrary(dialogOptions.programDir);
  const bool fromLibrary = library_->source != nullptr;
  if (fromLibrary) SetActiveResources(std::move(library_->source));

  // Without its layout the dialog cannot be created: the program just ends, with no box.
  if (!ActiveResourcesHaveDialog(fromLibrary)) return 0;
  std::optional<DialogLayout> layout = LoadDialogLayout(ActiveResources());
  if (!layout) return 0;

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
  if (parser.isSet(options.history)) {
    dialogOptions.historyPath = parser.value(options.history).toStdString();
  }
  LogEndedAtExit logEndedAtExit(state_);
  UpdaterDialog dialog(std::move(*layout), state_, std::move(dialogOptions));
  logEndedAtExit.EndHistoryToo(dialog.behaviour());
  StopSignals stopSignals;
  QObject::connect(&stopSignals, &StopSignals::received, &dialog, &UpdaterDialog::OnStopRequest);
  stopSignals.IgnoreHangUpWhile([&dialog] { return dialog.updateInProgress() != 0; });
  std::optional<ScreenshotOnFirstPaint> screenshot;
  if (parser.isSet(options.screenshot)) screenshot.emplace(dialog, parser.value(options.screenshot));
  dialog.exec();
  return 0;
}

}  // namespace qmd
