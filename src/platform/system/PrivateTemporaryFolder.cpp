/*
 * Builds and clears folders of the shape <data folder>/tmp/<process id>/<UUID>. The UUID level
 * keeps files of the same name apart, and remove recognises what it may delete by these folder
 * names, so the layout made by location and makeFolder has to change together with the test in
 * remove. removeLeftovers reads the process id back from the folder name.
 */
#include "PrivateTemporaryFolder.h"

#include "AppError.h"
#include "Environment.h"
#include "ErrorDomains.h"
#include "OwnerOnlyFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QUuid>

#include <cerrno>
#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace quorvel {

namespace {

[[noreturn]] void failToMake(const QString &what)
{
    throw AppError(errorDomain::fileSystem, -1,
                   QStringLiteral("A private temporary %1 could not be made in the data folder.").arg(what));
}

// A leftover folder is named after a process that is gone: kill() with no
// signal only asks whether the process exists.
bool processIsGone(const QString &name)
{
    bool isNumber = false;
    const qint64 pid = name.toLongLong(&isNumber);
    // kill() takes zero and negative numbers as process groups, so such names must not reach it.
    if (!isNumber || pid <= 0 || pid == QCoreApplication::applicationPid())
        return false;
    // A process of another user fails with EPERM instead: it exists, so its folder stays.
    return ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

} // namespace

QString PrivateTemporaryFolder::parentFolder()
{
    return Environment::current().paths().dataFolder() + QStringLiteral("/tmp");
}

QString PrivateTemporaryFolder::location()
{
    const QString folder = parentFolder() + QLatin1Char('/') + QString::number(QCoreApplication::applicationPid());
    OwnerOnlyFiles::makeFolder(folder);
    return folder;
}

QString PrivateTemporaryFolder::makeFolder(const QString &folder)
{
    const QString made = folder + QLatin1Char('/') + QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (!OwnerOnlyFiles::makeFolder(made))
        failToMake(QStringLiteral("folder"));
    return made;
}

QString PrivateTemporaryFolder::makeFile(const QString &name, const QString &folder)
{
    const QString own = makeFolder(folder);
    // Only the last part of the name is used: "a/b.txt" becomes "b.txt" directly in the new
    // folder.
    const QString file = own + QLatin1Char('/') + QFileInfo(name).fileName();
    if (!OwnerOnlyFiles::makeFile(file)) {
        // Works although the file may not exist: its path then counts as a file's, and the UUID
        // folder around it goes.
        remove(file);
        failToMake(QStringLiteral("file"));
    }
    return file;
}

void PrivateTemporaryFolder::remove(const QString &path)
{
    const QFileInfo info(path);
    const QString own = QDir::cleanPath(info.isDir() ? info.absoluteFilePath() : info.absolutePath());
    // Only a folder of the shape this class makes, `tmp/<pid>/<UUID>`: a
    // wrong path must never take a folder of the user's data with it.
    const QFileInfo ownInfo(own);
    const QFileInfo process(ownInfo.path());
    bool isPid = false;
    process.fileName().toLongLong(&isPid);
    // For tmp/4321/<UUID>/notes.txt the three names checked are the UUID, 4321 and tmp. Given
    // tmp/4321 itself, the first test already fails, since 4321 is no UUID.
    if (QUuid::fromString(ownInfo.fileName()).isNull() || !isPid || QFileInfo(process.path()).fileName() != u"tmp")
        return;
    QDir(own).removeRecursively();
}

void PrivateTemporaryFolder::removeAll()
{
    QDir(location()).removeRecursively();
}

void PrivateTemporaryFolder::removeLeftovers()
{
    const QDir parent(parentFolder());
    for (const QString &name : parent.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
        if (processIsGone(name))
            QDir(parent.filePath(name)).removeRecursively();
    }
}

} // namespace quorvel
