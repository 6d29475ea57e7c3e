#pragma once

#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>

#include <qcorotask.h>

namespace quorvel {

// The photos taken during a recording: JPEG files `<id>_photo_<n>.jpg`
// beside its audio, n counted from 0, at most maxSessionPhotos of them read
// or deleted, readable by the user alone. Failures are silent, as is a
// recording id that is not a plain file name (nothing is read or written).
// Main thread only.
class SessionPhotos : public QObject
{
    Q_OBJECT
public:
    static constexpr int maxSessionPhotos = 4;

    using QObject::QObject;

    static QString sessionPhotoPath(const QString &recordingId, int index);

    // Encodes the images off the main thread, then writes them to indices
    // 0, 1, ... in order, each replacing any file there in one step; an image
    // that cannot be encoded or written is skipped. A later save or delete
    // for the same recording made while the images were encoded wins: this
    // save then writes nothing.
    QCoro::Task<> saveSessionPhotos(QList<QImage> images, QString recordingId);
    // The photos from index 0 on, up to the first index without a file; a
    // file that is no image is skipped.
    QList<QImage> loadSessionPhotos(const QString &recordingId) const;
    void deleteSessionPhotos(const QString &recordingId);
    // Makes the photo files mirror `images` (at most maxSessionPhotos): the
    // new files are written first, each replacing the old one in one step,
    // and only then are the files past the list removed, so a failure never
    // leaves the recording with fewer photos than before. Images that cannot
    // be encoded are left out and the later ones move up. A later save or
    // delete made while the images were encoded wins.
    QCoro::Task<> replaceSessionPhotos(QList<QImage> images, QString recordingId);

private:
    void writePhotos(const QList<QByteArray> &encoded, const QString &recordingId) const;

    // Counts the saves and deletes of each recording id, so that a save
    // whose encoding finishes late can tell it was overtaken.
    QHash<QString, quint64> m_changes;
};

} // namespace quorvel
