#include "LibraryFileWork.h"

#include "AudioManager.h"

#include "RecordingBackups.h"
#include "RecordingFiles.h"

#include "platform/audio/AudioDecoder.h"
#include "platform/audio/AudioExportSession.h"
#include "platform/audio/AudioTrackInfo.h"
#include "platform/files/FileManager.h"
#include "platform/files/OpenFolder.h"
#include "platform/system/AppError.h"
#include "platform/system/ConsoleLog.h"
#include "platform/system/ErrorDomains.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel {

namespace {

constexpr qint64 maxTitleBytes = 4096;

[[noreturn]] void fail(const QString &description)
{
    throw AppError(errorDomain::recordingManager, -1, description);
}

QString newRecordingId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// The hidden file `<prefix><file name>` beside the audio file `audioPath`,
// its name shortened when a long file name would make it too long for one.
QString sideFilePath(const QString &audioPath, const char *prefix)
{
    const QFileInfo audio(audioPath);
    return audio.path() + QLatin1Char('/') + RecordingFiles::fittingName(QLatin1String(prefix) + audio.fileName());
}

// A name is taken by an audio file, its checkpoint, or its id file: an
// import creates the id file first, so that one claims the name for it.
// `exists` answers for a name in the folder; a dangling link holds its
// name too, since a new file cannot take it.
template<typename Exists>
bool nameIsTaken(const QString &name, const Exists &exists)
{
    return exists(name) || exists(QFileInfo(RecordingBackups::checkpointPath(name)).fileName())
        || exists(QFileInfo(sideFilePath(name, LibraryFileWork::idFilePrefix)).fileName());
}

// `fileName`, or the first "<base> <number>.<extension>" not taken.
template<typename Exists>
QString firstFreeName(const QString &fileName, const Exists &exists)
{
    if (!nameIsTaken(fileName, exists))
        return fileName;
    const QFileInfo info(fileName);
    const QString base = info.completeBaseName();
    const QString extension = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    for (int number = 2;; ++number) {
        // A name at the file system's limit has no room for the number: its
        // base is cut instead, so the import never fails on it.
        const QString candidate = RecordingFiles::fitted(base, QLatin1Char(' ') + QString::number(number) + extension);
        if (!nameIsTaken(candidate, exists))
            return candidate;
    }
}

enum class IdFile { New, Replacing };

// Writes `id` as the new file `path`, the user's alone from its first byte,
// and syncs it. A new one fails (false) when the name exists, so two writers
// never both think they hold it; a replacing one takes the place of what is
// there. Other failures throw.
bool writeIdFile(const QString &path, const QString &id, IdFile how)
{
    const QByteArray name = QFile::encodeName(path);
    if (how == IdFile::Replacing)
        ::unlink(name.constData());
    const QByteArray bytes = id.toLatin1();
    const int descriptor =
        ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (descriptor < 0 && errno == EEXIST && how == IdFile::New)
        return false;
    bool written = descriptor >= 0 && ::write(descriptor, bytes.constData(), size_t(bytes.size())) == bytes.size()
        && ::fdatasync(descriptor) == 0;
    const int error = errno;
    if (descriptor >= 0 && ::close(descriptor) != 0)
        written = false;
    if (!written) {
        if (descriptor >= 0)
            ::unlink(name.constData());
        fail(QStringLiteral("The id of “%1” could not be stored: %2")
                 .arg(QFileInfo(path).fileName(), QString::fromLocal8Bit(std::strerror(error))));
    }
    return true;
}

// The visible name an imported file gets: leading dots go (a hidden file is
// never listed, and the folder's hidden names are this app's own: checkpoints,
// id files), and a name that is only an extension gets a plain one.
QString visibleImportName(const QString &fileName)
{
    const QString extension = QFileInfo(fileName).suffix();
    QString base = fileName.left(fileName.size() - extension.size() - 1);
    while (base.startsWith(QLatin1Char('.')))
        base.remove(0, 1);
    if (base.isEmpty())
        base = QStringLiteral("Imported audio");
    return base + QLatin1Char('.') + extension;
}

// Of files that share an id, the one that keeps it comes first: the one
// whose id file names it, else the oldest (the one listed under it so far),
// else the first by name.
struct IdClaim
{
    QString path;
    bool fromIdFile = false;
    qint64 createdMsecs = 0;

    bool keepsBefore(const IdClaim &other) const
    {
        if (fromIdFile != other.fromIdFile)
            return fromIdFile;
        if (createdMsecs != other.createdMsecs)
            return createdMsecs < other.createdMsecs;
        return path < other.path;
    }
};

} // namespace

QString LibraryFileWork::uniqueFileName(const QString &fileName, const QString &folder)
{
    return firstFreeName(fileName, [&folder](const QString &name) {
        return FileManager::entryExists(folder + QLatin1Char('/') + name);
    });
}

QString LibraryFileWork::uniqueFileName(const QString &fileName, const OpenFolder &folder)
{
    return firstFreeName(fileName, [&folder](const QString &name) { return FileManager::entryExists(folder, name); });
}

Recording LibraryFileWork::importAudioFile(const QString &sourcePath, const QString &folder, const QDateTime &now,
                                           const ImportProgress::Stop *stop)
{
    const QFileInfo source(sourcePath);
    if (!source.isFile())
        fail(QStringLiteral("“%1” is not a file that can be imported.").arg(source.fileName()));
    const bool isVideo = RecordingFiles::isVideoFileName(source.fileName());
    if (!isVideo && !RecordingFiles::isAudioFileName(source.fileName()))
        fail(QStringLiteral("“%1” is not an audio file (.m4a, .mp3, .wav), a video (.mp4, .mov, .mkv, .webm) or a "
                            "document (.pdf, .txt, .md).")
                 .arg(source.fileName()));

    Recording record;
    record.id = newRecordingId();
    // A video's sound becomes an .m4a recording; an audio file is copied as it is.
    const QString extension = isVideo ? QStringLiteral("m4a") : source.suffix().toLower();
    // A staging name of its own: an import of the same name running at the
    // same time never touches this one's copy.
    const QString staging =
        folder + QLatin1Char('/') + QLatin1String(stagingPrefix) + record.id + QLatin1Char('.') + extension;
    if (isVideo)
        takeSoundOf(sourcePath, staging, stop ? stop->source.get_token() : std::stop_token());
    else
        copyForImport(sourcePath, staging, stop ? &stop->requested : nullptr);
    try {
        record.duration = AudioDecoder::fileDuration(staging);
        const QString wanted = isVideo ? source.completeBaseName() + QStringLiteral(".m4a") : source.fileName();
        record.fileName = placeImport(staging, visibleImportName(wanted), folder, record.id);
    } catch (const AppError &error) {
        QFile::remove(staging);
        fail(QStringLiteral("“%1” could not be imported: %2").arg(source.fileName(), error.description()));
    }
    // Lost in a power cut, the id file would leave the recording without its
    // chat room: the folder's new entries go to the disk too.
    try {
        RecordingFiles::syncFolder(folder);
    } catch (const AppError &error) {
        ConsoleLog::write(QStringLiteral("⚠️ ") + error.description());
    }
    const QString destination = folder + QLatin1Char('/') + record.fileName;
    record.createdAt = now;
    record.fileSize = QFileInfo(destination).size();
    return record;
}

void LibraryFileWork::copyForImport(const QString &sourcePath, const QString &staging, const std::atomic_bool *stop)
{
    try {
        RecordingFiles::copyPrivately(sourcePath, staging, -1, stop);
    } catch (const AppError &error) {
        fail(QStringLiteral("“%1” could not be copied: %2").arg(QFileInfo(sourcePath).fileName(), error.description()));
    }
}

void LibraryFileWork::takeSoundOf(const QString &videoPath, const QString &staging, std::stop_token stop)
{
    const QString name = QFileInfo(videoPath).fileName();
    if (!AudioTrackInfo::read(videoPath)) {
        if (AudioTrackInfo::isReadableMedia(videoPath))
            fail(QStringLiteral("“%1” has no sound: only a video with an audio track can be imported.").arg(name));
        fail(QStringLiteral("“%1” could not be read as a video.").arg(name));
    }
    // The recordings' own format: what the recorder writes.
    const RecordingSettings format = AudioManager::recordingSettings();
    const std::unique_ptr<AudioExportSession> session =
        AudioExportSession::create(videoPath, staging, format.sampleRate);
    session->setBitRatePerChannel(format.encoderBitRate / format.numberOfChannels);
    if (session->run(stop) != AudioExportSession::Status::Completed)
        fail(QStringLiteral("The sound of “%1” could not be taken: %2").arg(name, session->error()));
    try {
        RecordingFiles::restrictToOwner(staging);
        RecordingFiles::syncFile(staging);
    } catch (const AppError &error) {
        QFile::remove(staging);
        fail(QStringLiteral("The sound of “%1” could not be kept: %2").arg(name, error.description()));
    }
}

QString LibraryFileWork::placeImport(const QString &staging, const QString &wanted, const QString &folder,
                                     const QString &id)
{
    // Each turn a name nothing used a moment ago; one a rival took in
    // between is taken by now and skipped on the next turn.
    for (;;) {
        const QString name = uniqueFileName(wanted, folder);
        const QString destination = folder + QLatin1Char('/') + name;
        const QString idFile = idFilePath(destination);
        // The id file first: it claims the name, and a scan never sees the
        // audio without its id.
        if (!writeIdFile(idFile, id, IdFile::New))
            continue;
        // A title a file of this name deleted outside the app left behind.
        QFile::remove(titleFilePath(destination));
        try {
            FileManager::moveFile(staging, destination);
        } catch (const AppError &error) {
            QFile::remove(idFile);
            if (error.code() == EEXIST)
                continue;
            throw;
        }
        return name;
    }
}

void LibraryFileWork::settleIds(const QStringList &audioPaths)
{
    // Two scans at once would each give the same file a different new id.
    static std::mutex settling;
    const std::lock_guard<std::mutex> lock(settling);
    QHash<QString, QList<IdClaim>> claimsById;
    for (const QString &path : audioPaths) {
        const std::optional<QString> stored = storedIdOf(path);
        const QDateTime created = FileManager::creationDate(path).value_or(QDateTime());
        claimsById[stored.value_or(QFileInfo(path).completeBaseName())].append(
            {path, stored.has_value(), created.isValid() ? created.toMSecsSinceEpoch() : LLONG_MAX});
    }
    for (QList<IdClaim> &claims : claimsById) {
        if (claims.size() < 2)
            continue;
        std::sort(claims.begin(), claims.end(), [](const IdClaim &a, const IdClaim &b) { return a.keepsBefore(b); });
        for (qsizetype other = 1; other < claims.size(); ++other) {
            try {
                writeIdFile(idFilePath(claims[other].path), newRecordingId(), IdFile::Replacing);
                ConsoleLog::write(
                    QStringLiteral("🆔 %1 shares its name with another recording: it gets an id of its own")
                        .arg(QFileInfo(claims[other].path).fileName()));
            } catch (const AppError &error) {
                ConsoleLog::write(QStringLiteral("⚠️ ") + error.description());
            }
        }
    }
}

QString LibraryFileWork::idFilePath(const QString &audioPath)
{
    return sideFilePath(audioPath, idFilePrefix);
}

QString LibraryFileWork::titleFilePath(const QString &audioPath)
{
    return sideFilePath(audioPath, titleFilePrefix);
}

std::optional<QString> LibraryFileWork::storedTitleOf(const QString &audioPath)
{
    QFile titleFile(titleFilePath(audioPath));
    if (!titleFile.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Bounded whatever the file holds: a title is a line, not a document.
    const QString title = QString::fromUtf8(titleFile.read(maxTitleBytes)).trimmed();
    return title.isEmpty() ? std::nullopt : std::optional<QString>(title);
}

void LibraryFileWork::storeTitle(const QString &audioPath, const QString &title)
{
    RecordingFiles::replacePrivately(titleFilePath(audioPath), title.toUtf8());
}

std::optional<QString> LibraryFileWork::storedIdOf(const QString &audioPath)
{
    QFile idFile(idFilePath(audioPath));
    if (!idFile.open(QIODevice::ReadOnly))
        return std::nullopt;
    // A UUID's text is 36 characters; the read is bounded whatever the file holds.
    const QUuid id = QUuid::fromString(QLatin1String(idFile.read(64).trimmed()));
    if (id.isNull())
        return std::nullopt;
    return id.toString(QUuid::WithoutBraces).toUpper();
}

QString LibraryFileWork::recordingIdOf(const QString &audioPath)
{
    return storedIdOf(audioPath).value_or(QFileInfo(audioPath).completeBaseName());
}

void LibraryFileWork::removeAbandonedImports(const QString &folder, const QDateTime &startedAt)
{
    RecordingFiles::removeAbandonedCopies(folder, QLatin1String(stagingPrefix), startedAt);
}

void LibraryFileWork::deleteRecordingFiles(const QString &fileName, const QString &folder)
{
    // The name comes from a record; only a plain name keeps the deletion
    // inside the recordings folder.
    if (!FileManager::isPlainFileName(fileName))
        fail(QStringLiteral("“%1” is not a file name in the recordings folder.").arg(fileName));
    const QString path = folder + QLatin1Char('/') + fileName;
    if (::unlink(QFile::encodeName(path).constData()) != 0) {
        const int error = errno;
        if (error != ENOENT)
            fail(QStringLiteral("“%1” could not be deleted: %2")
                     .arg(fileName, QString::fromLocal8Bit(std::strerror(error))));
    }
    QFile::remove(RecordingBackups::checkpointPath(path));
    QFile::remove(idFilePath(path));
    QFile::remove(titleFilePath(path));
}

} // namespace quorvel
