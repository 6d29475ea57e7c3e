#include "ChunkFolder.h"

#include "platform/system/AppError.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QUuid>

namespace quorvel {

namespace {

QString uuidText()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// The signature that marks a cache folder (https://bford.info/cachedir/).
constexpr char cacheTag[] = "Signature: 8a477f597d28d172789f06886806bc55\n"
                            "# This folder holds temporary audio chunks of Quorvel.\n";

} // namespace

QString ChunkFolder::parentFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
}

QString ChunkFolder::create()
{
    const QString folder = QDir(parentFolder()).filePath(QStringLiteral("AudioChunks-") + uuidText());
    if (!QDir().mkpath(folder))
        throw AppError(QStringLiteral("FileSystem"), -1,
                       QStringLiteral("The folder for audio chunks could not be created in %1").arg(parentFolder()));
    QFile tag(QDir(folder).filePath(QStringLiteral("CACHEDIR.TAG")));
    if (!tag.open(QIODevice::WriteOnly) || tag.write(cacheTag) < 0) {
        remove(folder);
        throw AppError(QStringLiteral("FileSystem"), -1,
                       QStringLiteral("The folder for audio chunks could not be prepared: %1").arg(tag.errorString()));
    }
    return folder;
}

QString ChunkFolder::chunkFile(const QString &folder)
{
    return QDir(folder).filePath(QStringLiteral("chunk_") + uuidText() + QStringLiteral(".m4a"));
}

void ChunkFolder::remove(const QString &folder)
{
    if (!folder.isEmpty())
        QDir(folder).removeRecursively();
}

} // namespace quorvel
