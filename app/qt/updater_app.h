#pragma once
// The application object: loads the resource library beside the executable
// (or, once the update package's folder is known, the one the platform's rules
// choose), makes it the active resource source, runs the dialog once and ends.

#include <QCommandLineParser>
#include <QStringList>
#include <memory>
#include <optional>
#include <string>

#include "app/library_beside.h"
#include "app/qt/command_line.h"
#include "link/program_folder.h"
#include "update/update_command.h"

namespace qmd {

class UpdaterApp {
 public:
  // Reads QMD318UpdateRes.dll beside the executable as data (not at all when
  // its path is unknown). A file there that is no resource library is noted
  // on standard error and the built-in resources serve.
  explicit UpdaterApp(const std::string& executablePath);

  // Start-up and the dialog's whole life; the exit status (always 0 once the
  // arguments are understood). A QApplication must exist.
  int InitInstance(const QStringList& arguments);

  // What --version prints: the version, and the resource library the
  // arguments lead to and why. No folder chooser is shown for it.
  std::string VersionText(const QCommandLineParser& parser, const UpdaterOptions& options);

 private:
  ProgramFolderRequest FolderRequest(const QCommandLineParser& parser,
                                     const UpdaterOptions& options) const;
  // Settles the library once the package's folder is known (when the one
  // beside the program did not settle it at construction).
  const LibraryChoice& ChooseLibrary(const std::optional<std::string>& packageDir);

  LibraryPlaces places_;
  std::optional<ChosenLibrary> library_;
  UpdaterState state_;
};

}  // namespace qmd
