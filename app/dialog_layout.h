#pragma once
// Dialog layout 102: a Designer form whose geometry is in dialog units,
// loaded at run time from the active resource source.

#include <QWidget>
#include <memory>

#include "resources/resource_source.h"

namespace qmd {

// The layout's widget tree, its font resolved and its geometry converted to
// pixels; nothing when the source lacks the layout or it does not load.
std::unique_ptr<QWidget> LoadDialogLayout(const ResourceSource& source);

}  // namespace qmd
