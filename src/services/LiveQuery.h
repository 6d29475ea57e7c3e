#pragma once

#include "platform/store/ListenerRegistration.h"
#include "platform/store/Query.h"
#include "platform/store/SnapshotHandlers.h"

#include <QObject>
#include <QString>

#include <chrono>

namespace quorvel {

class AppError;
class ClockTimer;

namespace store {
class DocumentStore;
}

// A live query that does not give up: the store ends a listener that reports
// an error (a refused read, a damaged file), so after each error the error is
// logged as `errorPrefix` + its description and the query is listened to
// again on the application's clock, first after one second, then after twice
// the previous wait, at most two minutes; a snapshot that arrives starts the
// waits over. Listening starts when it is made and ends when it is
// destroyed. Main thread only.
class LiveQuery : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds firstRetryDelay{1000};
    static constexpr std::chrono::milliseconds maxRetryDelay{120'000};

    // Listens to `query` in `store`, which outlives it.
    LiveQuery(store::DocumentStore &store, store::Query query, QString errorPrefix,
              store::QuerySnapshotHandler onSnapshot, QObject *parent = nullptr);
    ~LiveQuery() override;

    // The wait after the latest error; zero once a snapshot has arrived.
    std::chrono::milliseconds retryDelay() const { return m_retryDelay; }

private:
    void listen();
    void failed(const AppError &error);

    store::DocumentStore &m_store;
    const store::Query m_query;
    const QString m_errorPrefix;
    const store::QuerySnapshotHandler m_onSnapshot;
    store::ListenerRegistration m_registration;
    ClockTimer *m_retryTimer;
    std::chrono::milliseconds m_retryDelay{0};
};

} // namespace quorvel
