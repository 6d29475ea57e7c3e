#include "RefusedNetworkReply.h"

namespace quorvel {

RefusedNetworkReply::RefusedNetworkReply(QNetworkAccessManager::Operation operation, const QNetworkRequest &request,
                                         QObject *parent)
    : QNetworkReply(parent)
{
    setRequest(request);
    setUrl(request.url());
    setOperation(operation);
    open(QIODevice::ReadOnly);
    // The address comes from outside (a message, a transcript): it stays out
    // of the text, which QML may log.
    setError(ContentAccessDenied, QStringLiteral("Only local files are loaded."));
    setFinished(true);
    QMetaObject::invokeMethod(
        this,
        [this] {
            emit errorOccurred(error());
            emit finished();
        },
        Qt::QueuedConnection);
}

void RefusedNetworkReply::abort() { }

qint64 RefusedNetworkReply::readData(char *, qint64)
{
    return -1;
}

} // namespace quorvel

#include "moc_RefusedNetworkReply.cpp"
