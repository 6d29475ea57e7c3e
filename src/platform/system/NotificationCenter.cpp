/*
 * Delivers named notifications to registered handlers. A post from the main thread runs them
 * before it returns; one from another thread is queued to this object's thread. Observers whose
 * context object is gone are dropped during the next delivery, whatever its name.
 */
#include "NotificationCenter.h"

#include "MainThread.h"

#include <vector>

namespace quorvel {

NotificationCenter::ObserverId NotificationCenter::addObserver(const QString &name, QObject *context, Handler handler)
{
    const ObserverId id = m_nextId++;
    // Remembering whether a context was given tells an observer that never had one, which stays
    // until removed, from one whose context has died.
    m_observers.emplace(id, Observer{name, context, context != nullptr, std::move(handler)});
    return id;
}

void NotificationCenter::removeObserver(ObserverId id)
{
    m_observers.erase(id);
}

void NotificationCenter::post(const QString &name, const QVariantMap &userInfo)
{
    if (isMainThread()) {
        deliver(name, userInfo);
        return;
    }
    // Name and data are captured by value, as the caller's may be gone when the queued call runs.
    QMetaObject::invokeMethod(
        this, [this, name, userInfo] { deliver(name, userInfo); }, Qt::QueuedConnection);
}

int NotificationCenter::observerCount(const QString &name) const
{
    int count = 0;
    for (const auto &[id, observer] : m_observers) {
        if (observer.name == name && (!observer.hasContext || observer.context))
            ++count;
    }
    return count;
}

void NotificationCenter::deliver(const QString &name, const QVariantMap &userInfo)
{
    // Collect first: a handler may add or remove observers while we deliver.
    std::vector<ObserverId> matching;
    for (auto it = m_observers.begin(); it != m_observers.end();) {
        if (it->second.hasContext && !it->second.context) {
            it = m_observers.erase(it);
            continue;
        }
        if (it->second.name == name)
            matching.push_back(it->first);
        ++it;
    }
    for (ObserverId id : matching) {
        // Looking each id up again skips observers removed by an earlier handler; those added
        // meanwhile wait for the next post.
        auto it = m_observers.find(id);
        if (it == m_observers.end())
            continue;
        // The copy keeps the function alive if the handler removes its own observer while running.
        Handler handler = it->second.handler;
        handler(userInfo);
    }
}

} // namespace quorvel

#include "moc_NotificationCenter.cpp"
