#include "MediaAddress.h"

#include "platform/storage/ObjectStorage.h"
#include "platform/system/AppError.h"

namespace quorvel {

namespace {

// The object path's segments when it is a plain object path (no empty, "."
// or ".." segment); none otherwise.
std::optional<QStringList> segmentsOf(const QString &objectPath)
{
    try {
        return ObjectStorage::validatedSegments(objectPath);
    } catch (const AppError &) {
        return std::nullopt;
    }
}

} // namespace

std::optional<QString> MediaAddress::objectPath(const QString &messageText, const QUrl &storageBase,
                                                const QString &chatId, const QString &ownerUid)
{
    const QUrl url(messageText.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != storageBase.scheme()
        || url.authority(QUrl::FullyEncoded) != storageBase.authority(QUrl::FullyEncoded))
        return std::nullopt;
    // The object path starts after the storage's "/o/" (the first one after
    // its base, whatever the object's own name holds); it is percent-decoded
    // exactly once.
    const QString prefix = storageBase.path(QUrl::FullyEncoded) + QStringLiteral("/o/");
    const QString path = url.path(QUrl::FullyEncoded);
    if (!path.startsWith(prefix) || path.size() == prefix.size())
        return std::nullopt;
    const QString objectPath = QUrl::fromPercentEncoding(path.mid(prefix.size()).toUtf8());
    // chat_media/<chat id>/<owner uid>/<at least one more segment>
    const std::optional<QStringList> segments = segmentsOf(objectPath);
    if (!segments || segments->size() < 4 || segments->at(0) != QLatin1String(chatMediaFolder)
        || segments->at(1) != chatId || segments->at(2) != ownerUid)
        return std::nullopt;
    return objectPath;
}

} // namespace quorvel
