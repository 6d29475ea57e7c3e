#pragma once

#include <QImage>
#include <QString>

#include <optional>

namespace quorvel {

// Reads QR codes in pictures (ZXing): the scanner's decoding path. Safe to
// call on any thread; slow enough to keep off the main one.
class QrDecoder
{
public:
    // The text of the QR code found first in `image`; none when it shows no
    // readable code, or one that carries no text.
    static std::optional<QString> decode(const QImage &image);
};

} // namespace quorvel
