#include "MediaAddress.h"

#include <QUrl>

namespace quorvel {

std::optional<QString> MediaAddress::objectPath(const QString &messageText, const QString &storageRoot)
{
    const QUrl url(messageText.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || !url.isLocalFile() || !url.host().isEmpty())
        return std::nullopt;
    // The object path starts after the storage folder's "/o/" (the first one
    // after the folder, whatever the object's own name holds); it is
    // percent-decoded exactly once.
    const QString prefix = QUrl::fromLocalFile(storageRoot).path(QUrl::FullyEncoded) + QStringLiteral("/o/");
    const QString path = url.path(QUrl::FullyEncoded);
    if (!path.startsWith(prefix) || path.size() == prefix.size())
        return std::nullopt;
    return QUrl::fromPercentEncoding(path.mid(prefix.size()).toUtf8());
}

} // namespace quorvel
