/*
 * Takes one screenshot of a window. An event filter notices the window's first paint and queues a
 * single save on a zero-delay timer. The save removes the filter and writes the grabbed window as
 * PNG; a failed write is only reported on standard error.
 */
#include "app/qt/screenshot.h"

#include <QEvent>
#include <QPixmap>
#include <QTimer>
#include <QWidget>
#include <cstdio>

namespace qmd {

ScreenshotOnFirstPaint::ScreenshotOnFirstPaint(QWidget& window, QString file)
    : window_(window), file_(std::move(file)) {
  window_.installEventFilter(this);
}

bool ScreenshotOnFirstPaint::eventFilter(QObject* watched, QEvent* event) {
  // scheduled_ keeps later paints from queueing a second save before the filter is removed.
  if (watched == &window_ && event->type() == QEvent::Paint && !scheduled_) {
    scheduled_ = true;
    // After this paint has finished.
    QTimer::singleShot(0, this, [this] { Save(); });
  }
  // Returning false lets the paint itself go ahead.
  return false;
}

void ScreenshotOnFirstPaint::Save() {
  window_.removeEventFilter(this);
  if (!window_.grab().save(file_, "PNG")) {
    std::fprintf(stderr, "screenshot: cannot write %s\n", qPrintable(file_));
  }
}

}  // namespace qmd
