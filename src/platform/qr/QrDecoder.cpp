/*
 * Converts a picture to 8-bit gray and lets ZXing look for a QR code in it.
 */
#include "QrDecoder.h"

#include <ZXing/ReadBarcode.h>

namespace quorvel {

std::optional<QString> QrDecoder::decode(const QImage &image)
{
    if (image.isNull())
        return std::nullopt;
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    // The view only points into `gray`, which must outlive it. QImage pads rows to 4 bytes, so a
    // width of 101 has a stride of 104.
    const ZXing::ImageView view(gray.constBits(), gray.width(), gray.height(), ZXing::ImageFormat::Lum,
                                int(gray.bytesPerLine()));
    const ZXing::Result result =
        ZXing::ReadBarcode(view, ZXing::DecodeHints().setFormats(ZXing::BarcodeFormat::QRCode).setTryHarder(true));
    if (!result.isValid())
        return std::nullopt;
    const QString text = QString::fromStdString(result.text());
    return text.isEmpty() ? std::nullopt : std::optional(text);
}

} // namespace quorvel
