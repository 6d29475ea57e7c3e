#include "SaveLocations.h"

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
    return file.isLocalFile() && QFileInfo::exists(file.toLocalFile());
}

} // namespace quorvel

#include "moc_SaveLocations.cpp"
