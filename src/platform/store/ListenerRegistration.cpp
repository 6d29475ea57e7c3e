/*
 * Forwards both calls to the listener registry by id; the QPointer turns null once the registry is
 * destroyed, so a leftover handle does nothing.
 */
#include "ListenerRegistration.h"

#include "internal/SnapshotListeners.h"

namespace quorvel::store {

ListenerRegistration::ListenerRegistration(SnapshotListeners *listeners, quint64 id)
    : m_listeners(listeners)
    , m_id(id)
{
}

void ListenerRegistration::remove()
{
    if (m_listeners)
        m_listeners->remove(m_id);
}

bool ListenerRegistration::isActive() const
{
    return m_listeners && m_listeners->contains(m_id);
}

} // namespace quorvel::store
