/*
 * Makes Qt images from a resource source's icon and bitmap bytes; a missing or empty resource
 * gives a null icon or pixmap.
 */
#include "app/resource_images.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>

namespace qmd {
namespace {

// A view, not a copy: the source keeps the bytes for its lifetime.
QByteArray BytesOf(const ResourceSource& source, ResourceKind kind, std::uint16_t number) {
  const auto bytes = source.Find(kind, number);
  if (!bytes || bytes->empty()) return {};
  // fromRawData wraps the source's bytes without copying, so the result must not outlive the
  // source.
  return QByteArray::fromRawData(reinterpret_cast<const char*>(bytes->data()),
                                 static_cast<qsizetype>(bytes->size()));
}

}  // namespace

QIcon LoadIconResource(const ResourceSource& source, std::uint16_t number) {
  QByteArray bytes = BytesOf(source, ResourceKind::Icon, number);
  if (bytes.isEmpty()) return {};
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, "ico");
  QIcon icon;
  // Every image in the icon file goes into the QIcon, so Qt can pick the size that fits;
  // unreadable images are skipped.
  for (int i = 0; i < reader.imageCount(); ++i) {
    if (!reader.jumpToImage(i)) break;
    const QImage image = reader.read();
    if (!image.isNull()) icon.addPixmap(QPixmap::fromImage(image));
  }
  return icon;
}

QPixmap LoadBitmapResource(const ResourceSource& source, std::uint16_t number) {
  const QByteArray bytes = BytesOf(source, ResourceKind::Bitmap, number);
  QPixmap pixmap;
  // loadFromData leaves the pixmap null when the bytes do not decode as BMP.
  if (!bytes.isEmpty()) pixmap.loadFromData(bytes, "BMP");
  return pixmap;
}

}  // namespace qmd
