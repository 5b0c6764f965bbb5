#include "app/qt/program_folder.h"

#include <QDir>
#include <QFileDialog>

#include "update/control_settings.h"

namespace qmd {

// The caption names the file sought: the chooser's own buttons are in the
// desktop's language, and the catalogue has no text for this.
std::optional<std::string> AskForProgramFolder() {
  const QString folder = QFileDialog::getExistingDirectory(
      nullptr, QString::fromUtf8(kControlFileName), QDir::homePath());
  if (folder.isEmpty()) return std::nullopt;
  return folder.toStdString();
}

}  // namespace qmd
