/*
 * Shrinks pictures and encodes them as JPEG until they fit a byte limit, one at a time or as a
 * batch off the calling thread.
 */
#include "ImageUpload.h"

#include "platform/providers/ImagesOffThread.h"

#include <QBuffer>

namespace quorvel {

namespace {

std::optional<QByteArray> encodedJpeg(const QImage &image, int quality)
{
    if (image.isNull())
        return std::nullopt;
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "JPEG", quality))
        return std::nullopt;
    return data;
}

} // namespace

QImage resizedImage(const QImage &image, int largestSide)
{
    // A side exactly at the limit counts as fitting; with a limit of 1536, 3072 x 2048 becomes
    // 1536 x 1024.
    if (std::max(image.width(), image.height()) <= largestSide)
        return image;
    return image.scaled(largestSide, largestSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

std::optional<QByteArray> compressImageForUpload(const QImage &image, qsizetype byteLimit)
{
    const QImage scaled = resizedImage(image, 1536);
    // Each of the up to seven attempts encodes the scaled image afresh, so losses do not add up.
    for (int quality = 70; quality >= 10; quality -= 10) {
        const std::optional<QByteArray> data = encodedJpeg(scaled, quality);
        if (data && data->size() <= byteLimit)
            return data;
    }
    // This last result is not checked against byteLimit and may exceed it.
    return encodedJpeg(resizedImage(image, 768), 50);
}

QCoro::Task<QList<QByteArray>> compressImagesForUpload(QList<QImage> images, qsizetype byteLimit)
{
    return encodeImagesOffThread(std::move(images),
                                 [byteLimit](const QImage &image) { return compressImageForUpload(image, byteLimit); });
}

} // namespace quorvel
