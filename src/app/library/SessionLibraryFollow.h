#pragma once

#include "services/AccountSession.h"
#include "services/RecordingManager.h"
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

// Moves `receiver` from the recordings store `previous` to `next` (either
// may be none): `sourcesChanged` runs when the listed recordings change,
// `remoteChanged` when their cloud copies do.
template<typename Receiver, typename SourcesSlot, typename RemoteSlot>
void followRecordingManager(RecordingManager *previous, RecordingManager *next, Receiver *receiver,
                            SourcesSlot sourcesChanged, RemoteSlot remoteChanged)
{
    if (previous)
        QObject::disconnect(previous, nullptr, receiver, nullptr);
    if (next) {
        QObject::connect(next, &RecordingManager::recordingSourcesChanged, receiver, sourcesChanged);
        QObject::connect(next, &RecordingManager::remoteRecordingsChanged, receiver, remoteChanged);
    }
}

} // namespace quorvel
