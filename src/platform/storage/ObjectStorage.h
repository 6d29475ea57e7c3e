#pragma once

#include <QString>
#include <QStringList>

#include <qcorotask.h>

namespace quorvel {

// Stored media objects as files under `<data folder>/storage/`, addressed by
// slash-separated object paths ("chat_media/<chat>/<uploader>/<file>").
// Nothing outside that folder can be reached: paths that are absolute,
// contain empty, "." or ".." segments, or lead through a symbolic link are
// refused.
class ObjectStorage
{
public:
    enum ErrorCode {
        UnknownError = -13000,
        ObjectNotFound = -13010,
        InvalidPath = -13040,
    };

    // The storage of the current Environment's data folder; it keeps nothing
    // but that folder, so each user makes one where needed.
    ObjectStorage();
    explicit ObjectStorage(QString rootFolder);

    const QString &rootFolder() const { return m_rootFolder; }

    // Deletes the object at `objectPath`. Fails with AppError of errorDomain::objectStorage:
    // InvalidPath for a refused path, ObjectNotFound when there is no such
    // object (a folder is not an object), UnknownError when it cannot be removed.
    QCoro::Task<> deleteObject(QString objectPath);

    // The path's segments, or an InvalidPath error.
    static QStringList validatedSegments(const QString &objectPath);

private:
    void removeObjectFile(const QString &objectPath, const QStringList &segments) const;

    QString m_rootFolder;
};

} // namespace quorvel
