/*
 * Identifies a copy by name, size and hash: of() takes these from a file, isIn() compares them
 * with what the folder holds now, and the JSON functions carry them to and from storage.
 */
#include "MirrorCopy.h"

#include "platform/files/FileManager.h"
#include "platform/files/OpenFolder.h"

namespace quorvel {

namespace {

const QString nameKey = QStringLiteral("name");
const QString sizeKey = QStringLiteral("size");
const QString hashKey = QStringLiteral("sha256");

} // namespace

std::optional<MirrorCopy> MirrorCopy::of(const OpenFolder &folder, const QString &name)
{
    const std::optional<FileManager::RegularFile> file = FileManager::regularFile(folder, name);
    if (!file)
        return std::nullopt;
    const std::optional<QByteArray> hash = FileManager::regularFileHash(folder, name);
    if (!hash)
        return std::nullopt;
    return MirrorCopy{name, file->size, *hash};
}

bool MirrorCopy::isIn(const OpenFolder &folder) const
{
    // A hash that cannot be read is an empty optional, which equals no byte array, so such a file
    // does not count as this copy.
    const std::optional<FileManager::RegularFile> file = FileManager::regularFile(folder, name);
    // The size first: a different file is mostly told without reading it.
    return file && file->size == size && FileManager::regularFileHash(folder, name) == sha256;
}

QJsonObject MirrorCopy::toJson() const
{
    return {{nameKey, name}, {sizeKey, double(size)}, {hashKey, QString::fromLatin1(sha256.toHex())}};
}

std::optional<MirrorCopy> MirrorCopy::fromJson(const QJsonObject &json)
{
    const QString name = json.value(nameKey).toString();
    // A missing or non-numeric size becomes -1 and is refused below, while a stored 0, an empty
    // file, passes.
    const double size = json.value(sizeKey).toDouble(-1);
    const QByteArray hash = QByteArray::fromHex(json.value(hashKey).toString().toLatin1());
    // fromHex skips characters that are not hex digits, so the length shows the damage: 62 digits
    // give 31 bytes, not the 32 of SHA-256.
    if (!FileManager::isPlainFileName(name) || size < 0 || hash.size() != 32)
        return std::nullopt;
    return MirrorCopy{name, qint64(size), hash};
}

std::optional<MirrorCopy> recordedCopy(const MirrorCopyMap &copies, const QString &fileName)
{
    if (const auto found = copies.constFind(fileName); found != copies.cend())
        return *found;
    return std::nullopt;
}

} // namespace quorvel
