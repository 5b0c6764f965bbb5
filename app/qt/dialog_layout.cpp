/*
 * Turns a parsed dialog template into a form widget of real controls. BuildDialogLayout walks the
 * template's items in order and builds each one by its kind, as a button, a text label, a picture
 * label or a progress bar. It then names the control, places it by converting dialog units with
 * the base taken from the form's font, and sets its enabled and visible state from the style bits.
 * A PictureCache that lives for one build lets items naming the same image share one decoded
 * pixmap. LoadDialogLayout reads template kDialogLayoutId from a source and builds from the same
 * source.
 */
#include "app/qt/dialog_layout.h"

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStringList>
#include <map>

#include "app/qt/dialog_units.h"
#include "app/qt/resource_images.h"

namespace qmd {
namespace {

QString FromUtf8(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Templates name Windows fonts; these Japanese gothic faces stand in, the
// proportional one first as its Latin letters are proportional too.
QFont FontOf(const DialogTemplate& dialog) {
  // Without a font in the template, the application's font is kept and only gains the fallback
  // families below.
  QFont font = QApplication::font();
  if (dialog.hasFont) {
    font = QFont(FromUtf8(dialog.typeface));
    if (dialog.pointSize > 0) font.setPointSize(dialog.pointSize);
    // A zero or out-of-range weight leaves the face's default weight; Qt's weights use the same 1
    // to 1000 scale.
    if (dialog.weight > 0 && dialog.weight <= 1000) font.setWeight(QFont::Weight(dialog.weight));
    font.setItalic(dialog.italic);
  }
  // The chosen family stays first; the three faces after it serve only for glyphs it lacks.
  QStringList families{font.family()};
  families << QStringLiteral("IPAPGothic") << QStringLiteral("IPAGothic")
           << QStringLiteral("Noto Sans CJK JP");
  font.setFamilies(families);
  return font;
}

Qt::WindowFlags WindowFlagsOf(std::uint32_t style) {
  // CustomizeWindowHint drops the default decorations, so only the hints added below appear. A
  // captioned style without the system-menu bit, for example, gets a title and no close button.
  Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint;
  // Every bit of the caption mask must be set; one of its bits alone adds no title.
  if ((style & win::kWsCaption) == win::kWsCaption) flags |= Qt::WindowTitleHint;
  if (style & win::kWsSysMenu) {
    flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    // The minimise and maximise bits count only together with the system-menu bit.
    if (style & win::kWsMinimizeBox) flags |= Qt::WindowMinimizeButtonHint;
    if (style & win::kWsMaximizeBox) flags |= Qt::WindowMaximizeButtonHint;
  }
  return flags;
}

// A bitmap static with a numbered image is named after the image, whatever its id. A bitmap static
// numbered 5 becomes "picture_5"; a text static with id -1 that is the third item becomes
// "static_3".
QString ObjectNameOf(const DialogItem& item, int index) {
  if (KindOf(item) == ControlKind::Static && item.text.number &&
      (item.style & win::kSsTypeMask) == win::kSsBitmap) {
    return QStringLiteral("picture_%1").arg(*item.text.number);
  }
  if (item.id != -1) return QStringLiteral("control_%1").arg(item.id);
  return QStringLiteral("static_%1").arg(index);
}

QWidget* MakeButton(const DialogItem& item, QWidget& form) {
  auto* button = new QPushButton(FromUtf8(item.text.name), &form);
  button->setDefault((item.style & win::kBsTypeMask) == win::kBsDefPushButton);
  // Without a tab stop the button still takes focus on click but is skipped by Tab.
  button->setFocusPolicy(item.style & win::kWsTabStop ? Qt::StrongFocus : Qt::ClickFocus);
  return button;
}

QLabel* MakePicture(const QPixmap& pixmap, const DialogItem& item, QWidget& form) {
  auto* picture = new QLabel(&form);
  // A missing image still leaves an empty label, so the control keeps its place and name.
  if (pixmap.isNull()) return picture;
  picture->setPixmap(pixmap);
  // With the real-size bit the image is stretched to the control's rectangle; otherwise the build
  // resizes the label to the image.
  picture->setScaledContents((item.style & win::kSsRealSizeControl) != 0);
  return picture;
}

// Each image is decoded once, however many controls name it; the controls
// share the one pixmap.
class PictureCache {
 public:
  explicit PictureCache(const ResourceSource& source) : source_(source) {}

  QPixmap Bitmap(std::uint16_t number) {
    // The first request inserts an empty pixmap, so a failed load stays null and is not tried
    // again.
    const auto [at, added] = bitmaps_.try_emplace(number);
    if (added) at->second = LoadBitmapResource(source_, number);
    return at->second;
  }
  QPixmap Icon(std::uint16_t number) {
    const auto [at, added] = icons_.try_emplace(number);
    if (added) {
      const QIcon icon = LoadIconResource(source_, number);
      // Rendered at 32 by 32 pixels; an icon that does not load leaves the cached pixmap null.
      if (!icon.isNull()) at->second = icon.pixmap(32, 32);
    }
    return at->second;
  }

 private:
  const ResourceSource& source_;
  std::map<std::uint16_t, QPixmap> bitmaps_;
  std::map<std::uint16_t, QPixmap> icons_;
};

QWidget* MakeStatic(const DialogItem& item, QWidget& form, PictureCache& pictures) {
  const std::uint32_t type = item.style & win::kSsTypeMask;
  if (type == win::kSsBitmap) {
    return MakePicture(item.text.number ? pictures.Bitmap(*item.text.number) : QPixmap(), item,
                       form);
  }
  if (type == win::kSsIcon) {
    return MakePicture(item.text.number ? pictures.Icon(*item.text.number) : QPixmap(), item,
                       form);
  }
  auto* label = new QLabel(&form);
  // Texts come from the control file too: never read them as markup.
  label->setTextFormat(Qt::PlainText);
  label->setText(FromUtf8(item.text.name));
  Qt::Alignment alignment = Qt::AlignLeft;
  if (type == win::kSsCenter) alignment = Qt::AlignHCenter;
  if (type == win::kSsRight) alignment = Qt::AlignRight;
  label->setAlignment(alignment | Qt::AlignTop);
  // Wrapping is set only for these three types, and the build may turn it off again for a short
  // label; any other type stays left-aligned without wrapping.
  label->setWordWrap(type == win::kSsLeft || type == win::kSsCenter || type == win::kSsRight);
  return label;
}

QWidget* MakeProgressBar(const DialogItem& item, QWidget& form) {
  auto* bar = new QProgressBar(&form);
  bar->setRange(0, 100);
  bar->setValue(0);
  bar->setTextVisible(false);
  if (item.style & win::kPbsVertical) bar->setOrientation(Qt::Vertical);
  return bar;
}

// The classic segmented bar: blocks about two thirds as wide as the bar is high.
void MakeSegmented(QProgressBar& bar) {
  const bool vertical = bar.orientation() == Qt::Vertical;
  // The bar's thickness sets the block size. A bar 15 pixels high gives 15 * 2 / 3 - 2 = 8-pixel
  // blocks; a 3-pixel bar gives 0, which is raised to 2.
  const int across = vertical ? bar.width() : bar.height();
  const int block = std::max(2, across * 2 / 3 - 2);
  // Colours are taken from the palette. The margin leaves a one-pixel gap between blocks along the
  // bar.
  bar.setStyleSheet(QStringLiteral("QProgressBar { border: 1px solid palette(mid); "
                                   "background: palette(base); padding: 1px; }"
                                   "QProgressBar::chunk { background: palette(highlight); "
                                   "%1: %2px; margin: %3; }")
                        .arg(vertical ? QStringLiteral("height") : QStringLiteral("width"))
                        .arg(block)
                        .arg(vertical ? QStringLiteral("1px 0px") : QStringLiteral("0px 1px")));
}

}  // namespace

DialogLayout BuildDialogLayout(const DialogTemplate& dialog, const ResourceSource& images) {
  DialogLayout layout;
  layout.form = std::make_unique<QWidget>();
  QWidget& form = *layout.form;
  form.setObjectName(QStringLiteral("layout_102"));
  form.setWindowTitle(FromUtf8(dialog.title));
  const QFont font = FontOf(dialog);
  form.setFont(font);
  // Every position and size below is converted with this one base, so the controls scale with the
  // template's font.
  const DialogUnitBase base = DialogUnitBaseOf(font);

  PictureCache pictures(images);
  int index = 0;
  for (const DialogItem& item : dialog.items) {
    // Counting before the switch means skipped items still use up a number, and numbering starts
    // at 1.
    ++index;
    QWidget* control = nullptr;
    switch (KindOf(item)) {
      case ControlKind::Button: control = MakeButton(item, form); break;
      case ControlKind::Static: control = MakeStatic(item, form, pictures); break;
      case ControlKind::ProgressBar: control = MakeProgressBar(item, form); break;
      // No widget is made, so such an item gets no name, geometry or state.
      case ControlKind::Other: continue;  // nothing this dialog would drive
    }
    control->setObjectName(ObjectNameOf(item, index));
    control->setGeometry(DialogUnitsToPixels(QRect(item.x, item.y, item.cx, item.cy), base));
    if (auto* label = qobject_cast<QLabel*>(control)) {
      // A picture sizes itself to its image unless the template says otherwise.
      if (!label->pixmap().isNull() && !label->hasScaledContents()) {
        label->resize(label->pixmap().size());
      }
      // A one-line text shows as much as fits rather than its first words.
      if (label->wordWrap() && label->height() < 2 * QFontMetrics(font).lineSpacing()) {
        // A label less than two lines high counts as one line; with a 16-pixel line spacing that
        // is anything under 32 pixels.
        label->setWordWrap(false);
      }
    }
    // This runs after setGeometry because the block size is read from the bar's final width or
    // height.
    if (auto* bar = qobject_cast<QProgressBar*>(control);
        bar && (item.style & win::kPbsSmooth) == 0) {
      MakeSegmented(*bar);
    }
    control->setEnabled((item.style & win::kWsDisabled) == 0);
    // Hidden items are still created and placed, so the dialog can find them by name.
    control->setVisible((item.style & win::kWsVisible) != 0);
  }
  // The form cannot be resized; its size comes from the template's own width and height in dialog
  // units.
  form.setFixedSize(DialogUnitsToPixels(QSize(dialog.cx, dialog.cy), base));
  layout.windowFlags = WindowFlagsOf(dialog.style);
  return layout;
}

std::optional<DialogLayout> LoadDialogLayout(const ResourceSource& source) {
  const auto dialog = LoadDialogTemplate(source, kDialogLayoutId);
  // A missing or unreadable template gives nothing, and no widgets are made.
  if (!dialog) return std::nullopt;
  return BuildDialogLayout(*dialog, source);
}

}  // namespace qmd
