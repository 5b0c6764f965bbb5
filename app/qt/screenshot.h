#pragma once
// Saves a window's picture once it has been painted for the first time
// (for demos and documentation: --screenshot FILE).

#include <QObject>
#include <QString>

class QWidget;

namespace qmd {

class ScreenshotOnFirstPaint final : public QObject {
 public:
  ScreenshotOnFirstPaint(QWidget& window, QString file);

  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Save();

  QWidget& window_;
  QString file_;
  bool scheduled_ = false;
};

}  // namespace qmd
