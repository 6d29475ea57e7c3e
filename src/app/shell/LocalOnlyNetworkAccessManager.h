#pragma once

#include <QNetworkAccessManager>

namespace quorvel {

// A network access manager that loads only local files (file:) and the
// application's resources (qrc:); every other request is answered by a
// RefusedNetworkReply without a byte leaving the machine.
class LocalOnlyNetworkAccessManager : public QNetworkAccessManager
{
    Q_OBJECT
public:
    using QNetworkAccessManager::QNetworkAccessManager;

protected:
    QNetworkReply *createRequest(Operation operation, const QNetworkRequest &request, QIODevice *outgoingData) override;
};

} // namespace quorvel
