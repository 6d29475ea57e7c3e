/*
 * Compresses images to JPEG in memory and wraps them as data URLs, singly on the calling thread or
 * as a list on the thread pool, where failed images are left out.
 */
#include "JpegDataUrl.h"

#include "ImagesOffThread.h"

#include <QBuffer>
#include <QImage>

namespace quorvel {

std::optional<QString> jpegDataUrl(const QImage &image)
{
    if (image.isNull())
        return std::nullopt;
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "JPEG", 80))
        return std::nullopt;
    return QStringLiteral("data:image/jpeg;base64,") + QString::fromLatin1(jpeg.toBase64());
}

QCoro::Task<QList<QString>> jpegDataUrls(QList<QImage> images)
{
    return encodeImagesOffThread(std::move(images), &jpegDataUrl);
}

} // namespace quorvel
