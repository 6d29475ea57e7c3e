#pragma once

#include "ProviderEndpoint.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QNetworkRequest>

#include <qcorotask.h>

#include <chrono>
#include <functional>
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

// One POST to a provider, from sending to the last byte of the reply.
//
// The wait is an inactivity timeout: it restarts whenever bytes are sent or
// received, so a long stream or upload that keeps moving is never cut, and a
// server that goes silent is stopped after the wait. The timer comes from the
// current Environment's clock. Redirects are not followed, so the key goes
// only to the configured service.
class ProviderExchange
{
public:
    using Duration = std::chrono::milliseconds;
    using Payload = std::variant<QByteArray, QList<FormField>>;
    // Receives the bytes of a successful reply as they arrive. May throw
    // AppError to stop the exchange (a stream that reports a failure).
    using BodyHandler = std::function<void(QByteArrayView bytes)>;

    // Without `onStreamBytes` the whole body of a successful reply is
    // returned; with it, the body is handed over piece by piece and the
    // result is empty. Throws HttpStatusError for an unsuccessful status
    // (the body, with the key removed, as description), AppError for a
    // timeout or a failed connection (a stream dropped part-way included),
    // or what `onStreamBytes` threw. Error domains are the provider's
    // service domain.
    static QCoro::Task<QByteArray> run(std::shared_ptr<QNetworkAccessManager> network, ProviderEndpoint endpoint,
                                       QNetworkRequest request, Payload payload, Duration inactivityTimeout,
                                       BodyHandler onStreamBytes);
};

} // namespace quorvel
