#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <qcorotask.h>

namespace quorvel {

class AppError;

// Stored media objects, addressed by slash-separated object paths
// ("chat_media/<chat>/<uploader>/<file>"): files on this computer
// (LocalObjectStorage) or rows on the shared server (ServerObjectStorage),
// chosen with the document store. Every operation runs its blocking work off
// the calling thread and fails with AppErrors of errorDomain::objectStorage.
// A path that is empty or has an empty, "." or ".." segment is InvalidPath
// before anything is touched.
class ObjectStorage
{
public:
    enum ErrorCode {
        UnknownError = -13000,
        ObjectNotFound = -13010,
        // Nobody is signed in, or the server refused the login.
        Unauthenticated = -13020,
        // The signed-in user may not read or write that object.
        Unauthorized = -13021,
        // The storage cannot be reached.
        Unavailable = -13030,
        InvalidPath = -13040,
    };

    virtual ~ObjectStorage() = default;

    // Where this storage's objects are addressed: a media message names its
    // object as `<base address>/o/<object path, percent-encoded>`.
    virtual QUrl baseAddress() const = 0;

    // Stores `data` at `objectPath`, replacing what was there.
    virtual QCoro::Task<> putObject(QString objectPath, QByteArray data) = 0;
    // The object's bytes; ObjectNotFound when there is none (a folder is not
    // an object).
    virtual QCoro::Task<QByteArray> getObject(QString objectPath) = 0;
    // Deletes the object; ObjectNotFound when there is none.
    virtual QCoro::Task<> deleteObject(QString objectPath) = 0;

    // The path's segments, or an InvalidPath error: the one check of object
    // paths, for the storages and for the addresses of media messages.
    static QStringList validatedSegments(const QString &objectPath);

    static AppError error(ErrorCode code, const QString &description);
    static AppError notFound(const QString &objectPath);
};

} // namespace quorvel
