/*
 * Decodes images from the resource source. The raw icon-group or bitmap file bytes are read
 * through LoadIconFile or LoadBitmapFile and decoded with Qt's ICO or BMP reader. No bytes, or
 * bytes that do not decode, give a null icon or pixmap.
 */
#include "app/qt/resource_images.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>

#include "resources/resource_image_files.h"

namespace qmd {

QIcon LoadIconResource(const ResourceSource& source, std::uint16_t number) {
  const std::vector<std::uint8_t> file = LoadIconFile(source, number);
  if (file.empty()) return {};
  QByteArray bytes(reinterpret_cast<const char*>(file.data()), static_cast<qsizetype>(file.size()));
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, "ico");
  QIcon icon;
  // Each image of the group is added, so the icon can serve several sizes. An image that fails to
  // decode is skipped, and a failed jump ends the loop.
  for (int i = 0; i < reader.imageCount(); ++i) {
    if (!reader.jumpToImage(i)) break;
    const QImage image = reader.read();
    if (!image.isNull()) icon.addPixmap(QPixmap::fromImage(image));
  }
  return icon;
}

QPixmap LoadBitmapResource(const ResourceSource& source, std::uint16_t number) {
  const std::vector<std::uint8_t> file = LoadBitmapFile(source, number);
  QPixmap pixmap;
  if (!file.empty()) {
    pixmap.loadFromData(file.data(), static_cast<uint>(file.size()), "BMP");
  }
  return pixmap;
}

}  // namespace qmd
