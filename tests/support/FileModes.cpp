#include "FileModes.h"

#include <QFile>

#include <sys/stat.h>

namespace quorvel::test {

int modeOf(const QString &path)
{
    struct stat status = {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return -1;
    return int(status.st_mode & 07777);
}

} // namespace quorvel::test
