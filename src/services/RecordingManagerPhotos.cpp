// The photos taken during a recording, kept as JPEG files beside its audio.

#include "RecordingManager.h"

#include "platform/files/FileManager.h"

#include <QFile>
#include <QSaveFile>

namespace quorvel {

namespace {

// Writes, reads and removes a recording's photos as files numbered from 0 in the recordings
// folder. Saving, loading and deleting share sessionPhotoPath for the names, and each first
// refuses an id that is not a plain file name.
constexpr int photoQuality = 70;

} // namespace

QString RecordingManager::sessionPhotoPath(const QString &recordingId, int index) const
{
    // Id "A1" with index 2 gives "A1_photo_2.jpg". The arg call applies to the literal alone, so a
    // "%1" inside the id stays untouched.
    return recordingsFolder() + QLatin1Char('/') + recordingId + QStringLiteral("_photo_%1.jpg").arg(index);
}

void RecordingManager::saveSessionPhotos(const QList<QImage> &images, const QString &recordingId) const
{
    // An id from a shared record could otherwise name a file elsewhere.
    if (!FileManager::isPlainFileName(recordingId))
        return;
    for (int index = 0; index < images.size(); ++index) {
        QSaveFile file(sessionPhotoPath(recordingId, index));
        // Without the commit QSaveFile discards what was written, so a failed photo leaves an
        // earlier file as it was.
        if (!file.open(QIODevice::WriteOnly) || !images[index].save(&file, "JPG", photoQuality))
            continue;
        file.commit();
    }
}

QList<QImage> RecordingManager::loadSessionPhotos(const QString &recordingId) const
{
    QList<QImage> photos;
    if (!FileManager::isPlainFileName(recordingId))
        return photos;
    for (int index = 0; index < maxSessionPhotos; ++index) {
        const QString path = sessionPhotoPath(recordingId, index);
        if (!QFile::exists(path))
            break;
        // A file that exists but does not decode is skipped without ending the loop.
        if (QImage photo(path); !photo.isNull())
            photos.append(photo);
    }
    return photos;
}

void RecordingManager::deleteSessionPhotos(const QString &recordingId) const
{
    if (!FileManager::isPlainFileName(recordingId))
        return;
    for (int index = 0; index < maxSessionPhotos; ++index)
        QFile::remove(sessionPhotoPath(recordingId, index));
}

} // namespace quorvel
