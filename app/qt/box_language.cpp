/*
 * Installs Qt's Japanese translation of the standard button words while the object lives, when the
 * active resources' text language is Japanese. A missing translation file is noted on standard
 * error.
 */
#include "app/qt/box_language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <cstdio>

#include "resources/resource_source.h"

namespace qmd {

BoxLanguage::BoxLanguage() {
  const auto language = TextLanguage(ActiveResources());
  if (!language || !IsJapaneseLanguage(*language)) return;
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  if (!translator_.load(QStringLiteral("qtbase_ja"), folder)) {
    std::fprintf(stderr, "qtbase_ja.qm not found in %s (package qt6-translations-l10n); "
                         "the boxes' buttons are in English\n", qPrintable(folder));
    return;
  }
  // Recorded so the destructor removes only a translator that was actually installed.
  installed_ = QCoreApplication::installTranslator(&translator_);
}

BoxLanguage::~BoxLanguage() {
  if (installed_) QCoreApplication::removeTranslator(&translator_);
}

}  // namespace qmd
