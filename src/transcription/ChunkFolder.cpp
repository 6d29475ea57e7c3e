/*
 * Creates, finds and removes the cache folders that hold a run's audio chunks. create writes an
 * OWNER file with the process id and the audio file's name, and the cleanup functions list the
 * folders by their name pattern and read that file to decide which to delete. No list is kept in
 * memory, so a later process can clean up after one that died.
 */
#include "ChunkFolder.h"

#include "platform/system/AppError.h"
#include "platform/system/WholeFileWriter.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUuid>

#include <cerrno>
#include <csignal>
#include <optional>
#include <sys/types.h>
#include <unistd.h>

namespace quorvel {

namespace {

QString uuidText()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// The signature that marks a cache folder (https://bford.info/cachedir/).
constexpr char cacheTag[] = "Signature: 8a477f597d28d172789f06886806bc55\n"
                            "# This folder holds temporary audio chunks of Quorvel.\n";

const QString ownerFileName = QStringLiteral("OWNER");

// The two lines of an OWNER file: "1234" followed by "talk.m4a" reads back as process 1234 and
// that file name.
struct Owner
{
    qint64 processId = 0;
    QString audioFileName;
};

std::optional<Owner> ownerOf(const QString &folder)
{
    QFile file(QDir(folder).filePath(ownerFileName));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QStringList lines = QString::fromUtf8(file.read(4096)).split(QLatin1Char('\n'));
    bool isNumber = false;
    const qint64 processId = lines.value(0).toLongLong(&isNumber);
    // Zero and negative numbers are refused because kill() takes them as process groups, not as a
    // single process.
    if (!isNumber || processId <= 0)
        return std::nullopt;
    // A missing second line gives an empty name, which removeOfRecording never matches.
    return Owner{processId, lines.value(1)};
}

// kill() with no signal only asks whether the process exists.
bool processIsGone(qint64 processId)
{
    // Only ESRCH proves the process is gone; a refusal for lack of permission means it exists.
    return ::kill(pid_t(processId), 0) != 0 && errno == ESRCH;
}

QStringList chunkFolders()
{
    const QDir parent(ChunkFolder::parentFolder());
    QStringList folders;
    for (const QString &name : parent.entryList({QStringLiteral("AudioChunks-*")}, QDir::Dirs | QDir::NoDotAndDotDot))
        folders.append(parent.filePath(name));
    return folders;
}

bool isLeftOver(const QString &folder)
{
    if (const std::optional<Owner> owner = ownerOf(folder))
        return owner->processId != QCoreApplication::applicationPid() && processIsGone(owner->processId);
    // create makes the folder before its OWNER file, so another process may be between the two
    // steps. A folder changed 60 seconds ago is kept, one changed 61 seconds ago goes.
    return QFileInfo(folder).lastModified().secsTo(QDateTime::currentDateTime()) > 60;
}

} // namespace

QString ChunkFolder::parentFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
}

QString ChunkFolder::create(const QString &audioFileName)
{
    const QString folder = QDir(parentFolder()).filePath(QStringLiteral("AudioChunks-") + uuidText());
    if (!QDir().mkpath(folder))
        throw AppError(QStringLiteral("FileSystem"), -1,
                       QStringLiteral("The folder for audio chunks could not be created in %1").arg(parentFolder()));
    try {
        WholeFileWriter::writeFile(QDir(folder).filePath(QStringLiteral("CACHEDIR.TAG")), cacheTag,
                                   WholeFileWriter::Access::likeTarget);
        WholeFileWriter::writeFile(
            QDir(folder).filePath(ownerFileName),
            (QString::number(QCoreApplication::applicationPid()) + QLatin1Char('\n') + audioFileName).toUtf8(),
            WholeFileWriter::Access::likeTarget);
    } catch (const AppError &error) {
        // Without its OWNER file the folder could not be matched to this process or recording, so
        // a half-prepared one is deleted at once.
        remove(folder);
        throw AppError(
            QStringLiteral("FileSystem"), error.code(),
            QStringLiteral("The folder for audio chunks could not be prepared: %1").arg(error.description()));
    }
    return folder;
}

QString ChunkFolder::chunkFile(const QString &folder)
{
    // Only composes a path; the file itself is not created here.
    return QDir(folder).filePath(QStringLiteral("chunk_") + uuidText() + QStringLiteral(".m4a"));
}

void ChunkFolder::remove(const QString &folder)
{
    // An empty path would make QDir mean the current directory, and its contents would be deleted.
    if (!folder.isEmpty())
        QDir(folder).removeRecursively();
}

void ChunkFolder::removeLeftovers()
{
    for (const QString &folder : chunkFolders()) {
        if (isLeftOver(folder))
            remove(folder);
    }
}

void ChunkFolder::removeOwn()
{
    for (const QString &folder : chunkFolders()) {
        const std::optional<Owner> owner = ownerOf(folder);
        // A folder without a readable owner is left alone, as it may belong to another process
        // that is just creating it.
        if (owner && owner->processId == QCoreApplication::applicationPid())
            remove(folder);
    }
}

void ChunkFolder::removeOfRecording(const QString &audioFileName)
{
    // create accepts an empty name, so without this test an empty argument would match the folders
    // of unnamed runs.
    if (audioFileName.isEmpty())
        return;
    for (const QString &folder : chunkFolders()) {
        const std::optional<Owner> owner = ownerOf(folder);
        // The process id is not looked at: folders of this recording go even when the process that
        // made them is still running.
        if (owner && owner->audioFileName == audioFileName)
            remove(folder);
    }
}

} // namespace quorvel
