/*
 * Reads permission bits and plants symbolic links whose targets sit beside them under the link's
 * name plus ".elsewhere". Both planting functions create the target first and link to it last,
 * returning the target's path, or an empty string when the target cannot be made.
 */
#include "FileModes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

namespace quorvel::test {

int modeOf(const QString &path)
{
    struct stat status = {};
    // stat() follows links, so a link reports its target's mode and a dangling one gives -1.
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return -1;
    // Drops the file type bits: 0100600 becomes 0600.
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
    // Set explicitly, so the process's umask has no say in the mode.
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    QFile::link(target, link);
    return target;
}

const char *nameOf(ForeignTarget target)
{
    switch (target) {
    case ForeignTarget::nothing:
        return "nothing";
    case ForeignTarget::folder:
        return "a folder";
    case ForeignTarget::fifo:
        return "a FIFO";
    case ForeignTarget::anotherUsersFile:
        return "another user's file";
    }
    return "";
}

QString plantLinkTo(ForeignTarget target, const QString &link)
{
    const QString place = link + QStringLiteral(".elsewhere");
    const QByteArray native = QFile::encodeName(place);
    QDir().mkpath(QFileInfo(link).path());
    bool made = true;
    switch (target) {
    case ForeignTarget::nothing:
        // Nothing is created, which leaves the link dangling.
        break;
    case ForeignTarget::folder:
        made = QDir().mkdir(place);
        break;
    case ForeignTarget::fifo:
        made = ::mkfifo(native.constData(), 0600) == 0;
        break;
    case ForeignTarget::anotherUsersFile: {
        // The user "nobody"; only root can give a file away.
        QFile file(place);
        made = file.open(QIODevice::WriteOnly) && file.write("another user's words") > 0;
        // Closing writes out the buffered bytes before the file changes owner.
        file.close();
        made = made && ::chown(native.constData(), 65534, 65534) == 0;
        break;
    }
    }
    // Linking fails when something already exists at the link's path, and that too returns an
    // empty string.
    if (!made || !QFile::link(place, link))
        return {};
    return place;
}

} // namespace quorvel::test
