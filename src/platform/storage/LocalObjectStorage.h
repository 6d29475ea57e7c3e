#pragma once

#include "ObjectStorage.h"

namespace quorvel {

// Media objects as files under `<data folder>/storage/`, for the store on
// this computer. Nothing outside that folder can be reached: besides the
// paths every storage refuses, a path that leads through a symbolic link is
// InvalidPath. Objects are written whole (a new file renamed over the old),
// so a reader never sees half an object.
class LocalObjectStorage : public ObjectStorage
{
public:
    // The storage of the current Environment's data folder.
    LocalObjectStorage();
    explicit LocalObjectStorage(QString rootFolder);

    const QString &rootFolder() const { return m_rootFolder; }

    // The storage folder as a file URL.
    QUrl baseAddress() const override;
    // Makes the folders of the path as needed (owner only); UnknownError
    // when the object cannot be written.
    QCoro::Task<> putObject(QString objectPath, QByteArray data) override;
    QCoro::Task<QByteArray> getObject(QString objectPath) override;
    // UnknownError when the object cannot be removed.
    QCoro::Task<> deleteObject(QString objectPath) override;

private:
    QString m_rootFolder;
};

} // namespace quorvel
