#include "app/qt/program_folder.h"

#include <QDir>
#include <QFileDialog>
#include <filesystem>
#include <system_error>

#include "update/control_settings.h"

namespace qmd {
namespace {

namespace fs = std::filesystem;

// A folder stands for itself; anything else (the control file, or a file that
// is not there yet) for the folder that holds it.
std::string FolderOfArgument(const std::string& argument) {
  std::error_code error;
  const fs::path path = fs::absolute(argument, error);
  if (error) return argument;
  if (fs::is_directory(path, error)) return path.lexically_normal().string();
  return path.parent_path().lexically_normal().string();
}

}  // namespace

std::optional<std::string> ProgramFolderFor(const ProgramFolderRequest& request,
                                            const FolderChooser& chooseFolder) {
  if (request.dirOption) return request.dirOption;
  if (request.fileArgument) return FolderOfArgument(*request.fileArgument);
  if (request.installed && chooseFolder) return chooseFolder();
  return std::nullopt;
}

bool IsInstalledCopy(std::string_view executableDir) {
  std::error_code error;
  const fs::path installed = fs::weakly_canonical(QMD_INSTALL_BINDIR, error);
  if (error || executableDir.empty()) return false;
  const fs::path here = fs::weakly_canonical(fs::path(executableDir), error);
  return !error && here == installed;
}

// The caption names the file sought: the chooser's own buttons are in the
// desktop's language, and the catalogue has no text for this.
std::optional<std::string> AskForProgramFolder() {
  const QString folder = QFileDialog::getExistingDirectory(
      nullptr, QString::fromUtf8(kControlFileName), QDir::homePath());
  if (folder.isEmpty()) return std::nullopt;
  return folder.toStdString();
}

}  // namespace qmd
