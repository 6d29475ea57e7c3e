#pragma once

#include "AccessContext.h"

#include <mutex>

namespace quorvel::store {

// The rules and the signed-in uid of a store. The main thread changes them;
// listener refreshes read them on the worker when they run, so a refresh
// waiting in the queue never uses rules or a uid that have since changed.
// Each change bumps a generation, which lets results computed under an
// earlier state be told apart and dropped.
class AccessState
{
public:
    struct Snapshot
    {
        AccessContext context;
        quint64 generation = 0;
    };

    void setRules(std::shared_ptr<const AccessRules> rules);
    // False (and nothing changes) when `uid` is the current one.
    bool setUid(std::optional<QString> uid);

    std::optional<QString> uid() const;
    Snapshot snapshot() const;
    quint64 generation() const;

private:
    mutable std::mutex m_mutex;
    std::shared_ptr<const AccessRules> m_rules;
    std::optional<QString> m_uid;
    quint64 m_generation = 0;
};

} // namespace quorvel::store
