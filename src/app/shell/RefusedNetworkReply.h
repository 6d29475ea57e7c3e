#pragma once

#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace quorvel {

// The answer to a request that is not sent: it fails with
// ContentAccessDenied once the caller had the chance to connect to it, and
// carries no data.
class RefusedNetworkReply : public QNetworkReply
{
    Q_OBJECT
public:
    RefusedNetworkReply(QNetworkAccessManager::Operation operation, const QNetworkRequest &request,
                        QObject *parent = nullptr);

    void abort() override;

protected:
    qint64 readData(char *data, qint64 maxSize) override;
};

} // namespace quorvel
