#include "FileModes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace quorvel::test {

int modeOf(const QString &path)
{
    struct stat status = {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return -1;
    return int(status.st_mode & 07777);
}

QString plantLinkToReadableFile(const QString &link, const QByteArray &bytes)
{
    const QString target = link + QStringLiteral(".elsewhere");
    QDir().mkpath(QFileInfo(link).path());
    QFile file(target);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    file.close();
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    QFile::link(target, link);
    return target;
}

} // namespace quorvel::test
