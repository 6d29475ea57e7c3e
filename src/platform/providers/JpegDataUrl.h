#pragma once

#include <QString>

#include <optional>

class QImage;

namespace quorvel {

// The image encoding of the chat requests that carry photos as URLs: the
// image as JPEG at quality 0.8, as "data:image/jpeg;base64,<base64 text>".
// None when the image cannot be encoded (a null image, say).
std::optional<QString> jpegDataUrl(const QImage &image);

} // namespace quorvel
