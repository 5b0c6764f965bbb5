#pragma once
// Dialog 102 of the active resource source as Qt widgets: the template's
// controls at their places, converted from dialog units of the template's font.

#include <QWidget>
#include <memory>
#include <optional>

#include "resources/dialog_template.h"
#include "resources/resource_source.h"

namespace qmd {

struct DialogLayout {
  // The controls, named "control_<id>", "picture_<bitmap>" or "static_<n>"
  // (n counts the template's items from 1) and sized in pixels; the form's
  // font is the template's and its title the template's title.
  std::unique_ptr<QWidget> form;
  Qt::WindowFlags windowFlags;  // the title bar's buttons from the template's style
};

// Widgets for `dialog`; pictures and icons come from `images`.
DialogLayout BuildDialogLayout(const DialogTemplate& dialog, const ResourceSource& images);

// Dialog 102 of `source`; nothing when the source lacks it or it does not read.
std::optional<DialogLayout> LoadDialogLayout(const ResourceSource& source);

}  // namespace qmd
