#pragma once

#include "models/StorePaths.h"
#include "platform/store/DocumentStore.h"
#include "services/StoreAccessRules.h"
#include "support/RunTask.h"

#include <QScopeGuard>

#include <functional>

namespace quorvel::test {

// Runs `write` with `store`'s access rules set aside, then installs the
// application's rules again (also when `write` fails): for a world that a
// test about something else needs but no user could write as it stands,
// such as a room an older version stored.
inline void withRulesSetAside(store::DocumentStore &store, const std::function<void()> &write)
{
    store.setAccessRules(nullptr);
    const auto reinstall = qScopeGuard([&store] { installAccessRules(store); });
    write();
}

// Lists `contactUid` among `ownerUid`'s contacts, rules set aside: the rules
// let an owner list someone only in the commit that accepts their request,
// which a test about something else need not go through.
inline void listAsContact(store::DocumentStore &store, const QString &ownerUid, const QString &contactUid)
{
    withRulesSetAside(store, [&] {
        runTask(store.setDocument(StorePaths::contact(ownerUid, contactUid), {{QStringLiteral("uid"), contactUid}}));
    });
}

} // namespace quorvel::test
