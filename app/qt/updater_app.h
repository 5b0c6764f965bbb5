#pragma once
// The application object: loads the resource library beside the executable,
// makes it the active resource source, runs the dialog once and ends.

#include <QStringList>
#include <memory>
#include <string>

#include "resources/resource_source.h"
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

  bool HasResourceLibrary() const { return resourceLibrary_ != nullptr; }

 private:
  bool installed_ = false;  // asks for the update package's folder
  std::unique_ptr<ResourceSource> resourceLibrary_;
  UpdaterState state_;
};

}  // namespace qmd
