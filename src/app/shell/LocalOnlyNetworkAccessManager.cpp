/*
 * Sorts requests by their URL alone: local ones take Qt's normal path, the others get a refusal.
 */
#include "LocalOnlyNetworkAccessManager.h"

#include "app/shell/RefusedNetworkReply.h"

#include <QUrl>

namespace quorvel {

namespace {
bool isLocal(const QUrl &url)
{
    // A URL without a scheme counts as not local.
    return url.isLocalFile() || url.scheme() == QLatin1String("qrc");
}
} // namespace

QNetworkReply *LocalOnlyNetworkAccessManager::createRequest(Operation operation, const QNetworkRequest &request,
                                                            QIODevice *outgoingData)
{
    if (isLocal(request.url()))
        return QNetworkAccessManager::createRequest(operation, request, outgoingData);
    // The manager as parent deletes replies the caller leaves behind.
    return new RefusedNetworkReply(operation, request, this);
}

} // namespace quorvel

#include "moc_LocalOnlyNetworkAccessManager.cpp"
