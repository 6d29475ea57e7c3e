#include "ChunkFolder.h"

#include "platform/system/AppError.h"
#include "platform/system/WholeFileWriter.h"

#include <QDir>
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
    try {
        WholeFileWriter::writeFile(QDir(folder).filePath(QStringLiteral("CACHEDIR.TAG")), cacheTag,
                                   WholeFileWriter::Access::likeTarget);
    } catch (const AppError &error) {
        remove(folder);
        throw AppError(
            QStringLiteral("FileSystem"), error.code(),
            QStringLiteral("The folder for audio chunks could not be prepared: %1").arg(error.description()));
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
