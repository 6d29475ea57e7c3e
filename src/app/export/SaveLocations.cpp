/*
 * Answers a save dialog's questions about paths with static calls that keep no state, converting
 * between URLs and local paths; nothing is created or written.
 */
#include "SaveLocations.h"

#include "app/components/TypedPath.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace quorvel {

SaveLocations::SaveLocations(QObject *parent)
    : QObject(parent)
{
}

QUrl SaveLocations::documentsFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QUrl::fromLocalFile(QFileInfo(documents).isDir() ? documents : QDir::homePath());
}

bool SaveLocations::exists(const QUrl &file)
{
    // A folder at this path counts as existing too; isFolder tells the two apart.
    return file.isLocalFile() && QFileInfo::exists(file.toLocalFile());
}

bool SaveLocations::isFolder(const QUrl &file)
{
    return file.isLocalFile() && QFileInfo(file.toLocalFile()).isDir();
}

QUrl SaveLocations::fileIn(const QUrl &folder, const QString &typed)
{
    if (typed.trimmed().isEmpty())
        return {};
    return QUrl::fromLocalFile(TypedPath::resolve(typed, folder.toLocalFile()));
}

QUrl SaveLocations::parentFolder(const QUrl &folder)
{
    QDir dir(folder.toLocalFile());
    // When the parent does not exist, cdUp leaves dir unchanged, so the folder itself is returned.
    dir.cdUp();
    return QUrl::fromLocalFile(dir.absolutePath());
}

} // namespace quorvel

#include "moc_SaveLocations.cpp"
