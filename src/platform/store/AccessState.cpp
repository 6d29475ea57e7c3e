/*
 * Guards the rules, the uid and their generation with one mutex, so that readers on other threads
 * see them change together.
 */
#include "AccessState.h"

namespace quorvel::store {

void AccessState::setRules(std::shared_ptr<const AccessRules> rules)
{
    std::lock_guard lock(m_mutex);
    m_rules = std::move(rules);
    ++m_generation;
}

bool AccessState::setUid(std::optional<QString> uid)
{
    std::lock_guard lock(m_mutex);
    // Setting the same uid again keeps the generation, so results already computed stay valid.
    if (uid == m_uid)
        return false;
    m_uid = std::move(uid);
    ++m_generation;
    return true;
}

std::optional<QString> AccessState::uid() const
{
    std::lock_guard lock(m_mutex);
    return m_uid;
}

AccessState::Snapshot AccessState::snapshot() const
{
    std::lock_guard lock(m_mutex);
    // One lock covers both parts, so the generation belongs to exactly this context.
    return {AccessContext(m_rules, m_uid), m_generation};
}

quint64 AccessState::generation() const
{
    std::lock_guard lock(m_mutex);
    return m_generation;
}

} // namespace quorvel::store
