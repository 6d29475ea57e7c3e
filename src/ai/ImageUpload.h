#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>

#include <qcorotask.h>

#include <optional>

namespace quorvel {

// The limit the AI requests pass: 4 MiB per photo.
inline constexpr qsizetype uploadImageByteLimit = 4'194'304;

// The image scaled down so that its longer side is at most `largestSide`;
// the image itself when it already fits (images are never enlarged).
QImage resizedImage(const QImage &image, int largestSide);

// JPEG data of the image small enough for an AI request: scaled to at most
// 1536 pixels on the longer side, encoded at quality 70, then 60 ... 10 until
// the data fits `byteLimit`; when none fits, scaled to at most 768 pixels at
// quality 50 whatever the size. None only when the image cannot be encoded.
// Blocking: on the main thread, use compressImagesForUpload.
std::optional<QByteArray> compressImageForUpload(const QImage &image, qsizetype byteLimit);

// compressImageForUpload of each image that can be encoded, in order, run on
// the thread pool.
QCoro::Task<QList<QByteArray>> compressImagesForUpload(QList<QImage> images, qsizetype byteLimit);

} // namespace quorvel
