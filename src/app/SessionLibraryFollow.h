#pragma once

#include "services/AccountSession.h"
#include "services/SummaryStore.h"
#include "services/TaskManager.h"

#include <QObject>

namespace quorvel {

// Moves `receiver` from the library summaries and groups of `previous` to
// those of `next` (either may be none): `changed` runs whenever a summary
// or a group of the followed session changes. Views that show library rows
// follow both.
template<typename Receiver, typename Slot>
void followSessionLibrary(AccountSession *previous, AccountSession *next, Receiver *receiver, Slot changed)
{
    if (previous) {
        QObject::disconnect(previous->summaryStore(), nullptr, receiver, nullptr);
        QObject::disconnect(previous->taskManager(), nullptr, receiver, nullptr);
    }
    if (next) {
        QObject::connect(next->summaryStore(), &SummaryStore::summariesChanged, receiver, changed);
        QObject::connect(next->taskManager(), &TaskManager::tasksChanged, receiver, changed);
    }
}

} // namespace quorvel
