#include "RecordingFolderFixture.h"

#include "platform/files/FileManager.h"
#include "services/RecordingFiles.h"

#include <QCoreApplication>
#include <QFile>
#include <QThreadPool>

#include <sys/stat.h>

namespace quorvel::test {

ScopedUmask::ScopedUmask(unsigned mask)
    : m_previous(::umask(mode_t(mask)))
{
}

ScopedUmask::~ScopedUmask()
{
    ::umask(mode_t(m_previous));
}

void RecordingFolderFixture::createFolder()
{
    RecordingFiles::createFolder();
}

QString RecordingFolderFixture::recordingsFolder() const
{
    return documentsFolder() + QStringLiteral("/Recordings");
}

QString RecordingFolderFixture::pathInFolder(const QString &name) const
{
    return recordingsFolder() + QLatin1Char('/') + name;
}

void RecordingFolderFixture::writeFile(const QString &name, const QByteArray &content) const
{
    QFile file(pathInFolder(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

QByteArray RecordingFolderFixture::contents(const QString &name) const
{
    QFile file(pathInFolder(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList RecordingFolderFixture::folderContents() const
{
    return FileManager::listDirectory(recordingsFolder(), FileManager::HiddenFiles::Include);
}

int RecordingFolderFixture::modeOf(const QString &path)
{
    struct stat status = {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return -1;
    return int(status.st_mode & 07777);
}

void RecordingFolderFixture::settle()
{
    for (int round = 0; round < 5; ++round) {
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
    }
}

} // namespace quorvel::test
