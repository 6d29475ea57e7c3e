#include "SessionPhotos.h"

#include "RecordingFiles.h"

#include "platform/files/FileManager.h"
#include "platform/system/AppError.h"
#include "platform/system/ConsoleLog.h"
#include "platform/system/OffThread.h"
#include "platform/system/WholeFileWriter.h"

#include <QBuffer>
#include <QFile>
#include <QPointer>

namespace quorvel {

namespace {

constexpr int photoQuality = 70;

// Each image as JPEG bytes; empty for one that cannot be encoded.
QList<QByteArray> encodePhotos(const QList<QImage> &images)
{
    QList<QByteArray> encoded;
    for (const QImage &image : images) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, "JPG", photoQuality))
            bytes.clear();
        encoded.append(bytes);
    }
    return encoded;
}

auto encodingJob(QList<QImage> images)
{
    return [images] { return encodePhotos(images); };
}

// Written whole: a reader never sees half a photo, and a photo that cannot
// be written (a full disk) is said and leaves the former one as it was. The
// bytes are a few hundred kilobytes at most, so this stays on the main thread.
void writePhoto(const QString &path, const QByteArray &bytes)
{
    try {
        WholeFileWriter::writeFile(path, bytes, WholeFileWriter::Access::ownerOnly);
    } catch (const AppError &error) {
        ConsoleLog::write(QStringLiteral("⚠️ ") + error.description());
    }
}

} // namespace

QString SessionPhotos::sessionPhotoPath(const QString &recordingId, int index)
{
    return RecordingFiles::pathOf(recordingId + QStringLiteral("_photo_%1.jpg").arg(index));
}

QCoro::Task<> SessionPhotos::saveSessionPhotos(QList<QImage> images, QString recordingId)
{
    // An id from a shared record could otherwise name a file elsewhere.
    if (!FileManager::isPlainFileName(recordingId))
        co_return;
    const quint64 change = ++m_changes[recordingId];
    QPointer<SessionPhotos> self(this);
    auto encoding = runOffThread(encodingJob(std::move(images)));
    const QList<QByteArray> encoded = co_await encoding;
    if (!self || m_changes.value(recordingId) != change)
        co_return;
    writePhotos(encoded, recordingId);
}

QCoro::Task<> SessionPhotos::replaceSessionPhotos(QList<QImage> images, QString recordingId)
{
    if (!FileManager::isPlainFileName(recordingId))
        co_return;
    images = images.mid(0, maxSessionPhotos);
    const quint64 change = ++m_changes[recordingId];
    QPointer<SessionPhotos> self(this);
    auto encoding = runOffThread(encodingJob(std::move(images)));
    QList<QByteArray> encoded = co_await encoding;
    if (!self || m_changes.value(recordingId) != change)
        co_return;
    encoded.removeAll(QByteArray());
    writePhotos(encoded, recordingId);
    for (qsizetype index = encoded.size(); index < maxSessionPhotos; ++index)
        QFile::remove(sessionPhotoPath(recordingId, int(index)));
}

void SessionPhotos::writePhotos(const QList<QByteArray> &encoded, const QString &recordingId) const
{
    for (int index = 0; index < encoded.size(); ++index) {
        if (!encoded[index].isEmpty())
            writePhoto(sessionPhotoPath(recordingId, index), encoded[index]);
    }
}

QList<QImage> SessionPhotos::loadSessionPhotos(const QString &recordingId) const
{
    QList<QImage> photos;
    if (!FileManager::isPlainFileName(recordingId))
        return photos;
    for (int index = 0; index < maxSessionPhotos; ++index) {
        const QString path = sessionPhotoPath(recordingId, index);
        if (!QFile::exists(path))
            break;
        if (QImage photo(path); !photo.isNull())
            photos.append(photo);
    }
    return photos;
}

void SessionPhotos::deleteSessionPhotos(const QString &recordingId)
{
    if (!FileManager::isPlainFileName(recordingId))
        return;
    ++m_changes[recordingId];
    for (int index = 0; index < maxSessionPhotos; ++index)
        QFile::remove(sessionPhotoPath(recordingId, index));
}

} // namespace quorvel

#include "moc_SessionPhotos.cpp"
