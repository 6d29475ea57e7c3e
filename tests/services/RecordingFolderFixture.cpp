/*
 * Writes, reads and lists real files below the documents folder, so tests can compare what the
 * services left on disk. Names are joined to the folder unchecked, which lets a test reach its
 * parent with "../new.wav". Hidden files are listed too, so a leftover checkpoint shows up.
 */
#include "RecordingFolderFixture.h"

#include "platform/files/FileManager.h"
#include "services/RecordingFiles.h"
#include "support/FileModes.h"

#include <QCoreApplication>
#include <QFile>
#include <QThreadPool>

namespace quorvel::test {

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
    // A file that can't be opened reads as empty, just like an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList RecordingFolderFixture::folderContents() const
{
    return FileManager::listDirectory(recordingsFolder(), FileManager::HiddenFiles::Include);
}

int RecordingFolderFixture::modeOf(const QString &path)
{
    return test::modeOf(path);
}

void RecordingFolderFixture::settle()
{
    // Finished pool work can post events, and those can start more work, so one pass isn't enough.
    for (int round = 0; round < 5; ++round) {
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
    }
}

} // namespace quorvel::test
