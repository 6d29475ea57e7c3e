#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <map>

namespace quorvel {

// In-process notifications: a name and a user-info map. Observers are called
// on the main thread; a post from another thread is delivered there later.
// The application's one centre is a member of its services (AppServices).
class NotificationCenter : public QObject
{
    Q_OBJECT
public:
    using ObserverId = quint64;
    using Handler = std::function<void(const QVariantMap &userInfo)>;

    // Calls `handler` for every later post of `name` until removeObserver or
    // until `context` (when given) is destroyed.
    ObserverId addObserver(const QString &name, QObject *context, Handler handler);
    void removeObserver(ObserverId id);

    void post(const QString &name, const QVariantMap &userInfo = {});

    int observerCount(const QString &name) const;

private:
    struct Observer
    {
        QString name;
        QPointer<QObject> context;
        bool hasContext = false;
        Handler handler;
    };

    void deliver(const QString &name, const QVariantMap &userInfo);

    std::map<ObserverId, Observer> m_observers;
    ObserverId m_nextId = 1;
};

} // namespace quorvel
