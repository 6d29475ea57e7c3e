#pragma once

#include <QPointer>

namespace quorvel::store {

class SnapshotListeners;

// The handle of a snapshot listener. remove() ends it: nothing is delivered
// afterwards, not even a snapshot already on its way. Dropping the handle
// does not end the listener (listeners may live as long as the program).
class ListenerRegistration
{
public:
    ListenerRegistration() = default;

    void remove();
    bool isActive() const;

private:
    friend class SnapshotListeners;
    ListenerRegistration(SnapshotListeners *listeners, quint64 id);

    QPointer<SnapshotListeners> m_listeners;
    quint64 m_id = 0;
};

} // namespace quorvel::store
