#pragma once

#include "CallTimeouts.h"
#include "ProviderEndpoint.h"
#include "ReplyReader.h"

#include <QByteArray>
#include <QList>
#include <QNetworkRequest>

#include <qcorotask.h>

#include <memory>
#include <variant>

class QIODevice;
class QNetworkAccessManager;

namespace quorvel {

// One field of a multipart/form-data body; a field with a file name is a file.
struct FormField
{
    QString name;
    QByteArray value;
    QString fileName;
    QString contentType;
    // When set, the field's content instead of `value`: read piece by piece
    // while the body is sent, so a large file is never held in memory. Open
    // for reading, owned by the thread that sends.
    std::shared_ptr<QIODevice> device;
};

// One POST to a provider, from sending to the last byte of the reply, read by
// a ReplyReader (timeouts on the environment's clock, size limits). Redirects
// are not followed, so the key goes only to the configured service.
class ProviderExchange
{
public:
    using Payload = std::variant<QByteArray, QList<FormField>>;
    using BodyHandler = ReplyReader::BodyHandler;

    // Without `onStreamBytes` the whole body of a successful reply is
    // returned; with it, the body is handed over piece by piece and the
    // result is empty. Failures as ReplyReader::takeResult states.
    static QCoro::Task<QByteArray> run(std::shared_ptr<QNetworkAccessManager> network, ProviderEndpoint endpoint,
                                       QNetworkRequest request, Payload payload, CallTimeouts timeouts,
                                       BodyHandler onStreamBytes);
};

} // namespace quorvel
