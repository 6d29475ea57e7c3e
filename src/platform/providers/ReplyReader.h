#pragma once

#include "CallTimeouts.h"
#include "ProviderEndpoint.h"

#include "platform/system/AppError.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QObject>

#include <exception>
#include <functional>
#include <memory>

class QNetworkReply;

namespace quorvel {

class ClockTimer;

// Reads the reply of one provider call: watches the call's timeouts on the
// environment's clock, keeps the reply within its size limits, hands the body
// of a successful streamed reply on as it arrives, and turns the outcome into
// the body or an error once the reply has finished.
//
// Whatever stops the call early (a timeout, a limit, a failing handler)
// aborts the reply from the event loop, never from inside one of its
// signals; the reply then finishes and takeResult() says why it stopped.
class ReplyReader : public QObject
{
public:
    using BodyHandler = std::function<void(QByteArrayView bytes)>;

    // The largest body of a successful reply, streamed or not.
    static constexpr qint64 maxBodyBytes = 16 * 1024 * 1024;
    // The largest part of an unsuccessful reply's body that is read: enough
    // for any error message, and the status says the rest.
    static constexpr qint64 maxErrorBodyBytes = 64 * 1024;
    // What Qt may buffer ahead of this reader, so that a server sending
    // faster than it is read waits instead of filling the memory.
    static constexpr qint64 readBufferBytes = 256 * 1024;

    // Takes ownership of `reply`. Without `onStreamBytes` a successful body
    // is kept whole for takeResult(); with it, it is handed over piece by
    // piece (the handler may throw AppError to stop the call).
    ReplyReader(QNetworkReply *reply, ProviderEndpoint endpoint, CallTimeouts timeouts, BodyHandler onStreamBytes);
    ~ReplyReader() override;

    QNetworkReply *reply() const { return m_reply.get(); }
    bool isFinished() const;

    // Once the reply has finished: the whole body of a successful reply (empty
    // when it was streamed). Throws what the handler threw, AppError for a
    // timeout, a reply over its limit or a failed connection (a stream
    // dropped part-way included), HttpStatusError for an unsuccessful status.
    // Error domains are the provider's service domain.
    QByteArray takeResult();

private:
    struct ReplyDeleter
    {
        void operator()(QNetworkReply *reply) const;
    };
    enum class Timeout { None, Inactivity, Deadline };

    void readAvailable();
    void readBytes();
    void limitReadBuffer();
    void checkDeclaredLength();
    void keepErrorBody(const QByteArray &bytes);
    void handOver(const QByteArray &bytes);
    void restartInactivityTimer();
    void timeOut(Timeout timeout);
    void fail(std::exception_ptr failure);
    void stop();

    AppError tooLargeError() const;
    AppError timeoutError() const;

    std::unique_ptr<QNetworkReply, ReplyDeleter> m_reply;
    ProviderEndpoint m_endpoint;
    CallTimeouts m_timeouts;
    BodyHandler m_onStreamBytes;
    std::unique_ptr<ClockTimer> m_inactivityTimer;
    std::unique_ptr<ClockTimer> m_deadlineTimer;
    QByteArray m_body; // an unsuccessful reply's body, or the whole body when not streaming
    qint64 m_received = 0;
    bool m_stopped = false;
    Timeout m_timeout = Timeout::None;
    std::exception_ptr m_failure;
};

} // namespace quorvel
