#pragma once
// The words on the boxes' standard buttons (Yes, No, OK) in the language of
// the active resources: Qt's own Japanese translation (qtbase_ja) for a
// library whose texts are filed as Japanese, Qt's English words otherwise.

#include <QTranslator>

namespace qmd {

class BoxLanguage {
 public:
  // Installs the translation for as long as the object lives.
  BoxLanguage();
  ~BoxLanguage();
  BoxLanguage(const BoxLanguage&) = delete;
  BoxLanguage& operator=(const BoxLanguage&) = delete;

  bool japanese() const { return installed_; }

 private:
  QTranslator translator_;
  bool installed_ = false;
};

}  // namespace qmd
