/*
 * Loads dialog 102 as a Designer form from the active resource source and turns it into a widget
 * tree ready to show. The form's font first gets Japanese fallback families. The dialog-unit base
 * is then measured from that font, and it converts each direct child's geometry and the form's
 * size into pixels. The font must be set before the base is measured, since the base comes from
 * it.
 */
#include "app/dialog_layout.h"

#include <QBuffer>
#include <QByteArray>
#include <QFont>
#include <QStringList>
#include <QUiLoader>

#include "app/dialog_units.h"

namespace qmd {
namespace {

// The layout names a Windows font; these Japanese gothic faces stand in, the
// proportional one first as its Latin letters are proportional too.
QFont WithFallbacks(QFont font) {
  // The layout's own family stays first so it still wins wherever it is installed.
  QStringList families{font.family()};
  families << QStringLiteral("IPAPGothic") << QStringLiteral("IPAGothic")
           << QStringLiteral("Noto Sans CJK JP");
  font.setFamilies(families);
  return font;
}

void ConvertToPixels(QWidget& form) {
  const QFont font = WithFallbacks(form.font());
  form.setFont(font);
  const DialogUnitBase base = DialogUnitBaseOf(font);
  // Only direct children are moved; widgets nested inside them keep the geometry they loaded with.
  for (QWidget* child : form.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    child->setGeometry(DialogUnitsToPixels(child->geometry(), base));
  }
  form.setFixedSize(DialogUnitsToPixels(form.size(), base));
}

}  // namespace

std::unique_ptr<QWidget> LoadDialogLayout(const ResourceSource& source) {
  const auto bytes = source.Find(ResourceKind::Layout, kDialogLayoutId);
  if (!bytes || bytes->empty()) return nullptr;
  // fromRawData does not copy, so `bytes` must stay alive while the loader reads the buffer.
  QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes->data()),
                                            static_cast<qsizetype>(bytes->size()));
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  QUiLoader loader;
  std::unique_ptr<QWidget> form(loader.load(&buffer));
  if (!form) return nullptr;
  ConvertToPixels(*form);
  return form;
}

}  // namespace qmd
