#pragma once

#include <QList>
#include <QString>

#include <qcorotask.h>

#include <optional>

class QImage;

namespace quorvel {

// The image encoding of the chat requests that carry photos as URLs: the
// image as JPEG at quality 0.8, as "data:image/jpeg;base64,<base64 text>".
// None when the image cannot be encoded (a null image, say). Blocking: on the
// main thread, use jpegDataUrls.
std::optional<QString> jpegDataUrl(const QImage &image);

// The data URL of each image that can be encoded, in order, encoded on the
// thread pool.
QCoro::Task<QList<QString>> jpegDataUrls(QList<QImage> images);

} // namespace quorvel
