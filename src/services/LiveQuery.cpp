/*
 * Keeps a store query listened to in a loop: an error starts a one-shot timer whose timeout calls
 * listen() again, while a snapshot clears the wait and goes on to the caller's handler.
 */
#include "LiveQuery.h"

#include "platform/store/DocumentStore.h"
#include "platform/system/ClockTimer.h"
#include "platform/system/ConsoleLog.h"
#include "platform/system/Environment.h"
#include "platform/system/MainThread.h"

#include <QPointer>

#include <algorithm>
#include <utility>

namespace quorvel {

LiveQuery::LiveQuery(store::DocumentStore &store, store::Query query, QString errorPrefix,
                     store::QuerySnapshotHandler onSnapshot, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_query(std::move(query))
    , m_errorPrefix(std::move(errorPrefix))
    , m_onSnapshot(std::move(onSnapshot))
    , m_retryTimer(Environment::current().clock().createTimer(this))
{
    m_retryTimer->setSingleShot(true);
    connect(m_retryTimer, &ClockTimer::timeout, this, &LiveQuery::listen);
    listen();
}

LiveQuery::~LiveQuery()
{
    m_registration.remove();
}

void LiveQuery::listen()
{
    assertMainThread();
    // Both callbacks check this guarded pointer, so one that runs after the query is destroyed
    // does nothing.
    QPointer<LiveQuery> self(this);
    m_registration = m_store.addSnapshotListener(
        m_query,
        [self](const store::QuerySnapshot &snapshot) {
            if (!self)
                return;
            // Cleared before the handler runs, so retryDelay() already reads zero inside it.
            self->m_retryDelay = {};
            self->m_onSnapshot(snapshot);
        },
        [self](const AppError &error) {
            if (self)
                self->failed(error);
        });
}

void LiveQuery::failed(const AppError &error)
{
    ConsoleLog::write(m_errorPrefix + error.description());
    // Zero marks the first error in a row: waits run 1, 2, 4 up to 64 seconds, then 128 is cut to
    // 120.
    m_retryDelay =
        m_retryDelay == std::chrono::milliseconds(0) ? firstRetryDelay : std::min(m_retryDelay * 2, maxRetryDelay);
    m_retryTimer->start(m_retryDelay);
}

} // namespace quorvel

#include "moc_LiveQuery.cpp"
