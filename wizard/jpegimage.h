#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// Decodes JPEG pictures with libjpeg into QImage. A picture that cannot be read or decoded
// gives a null image and a message that names the file and what went wrong.
namespace JpegImage {

[[nodiscard]] QImage load(const QString& path, QString* error = nullptr);
[[nodiscard]] QImage decode(const QByteArray& bytes, QString* error = nullptr);

} // namespace JpegImage
