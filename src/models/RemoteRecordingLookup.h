#pragma once

#include "RemoteRecording.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace quorvel {

// The cloud copies of recordings the library knows: the recordings store's
// cache and its list of remote recordings. Library items look their cloud
// copy up here, so rows, search and the recording window agree on it. Built
// once per change of the store's lists and shared by every row and search.
class RemoteRecordingLookup
{
public:
    RemoteRecordingLookup() = default;
    // The store keeps its cache by chat id while items ask by recording id,
    // so the cache is indexed by recording id here once (the first entry in
    // chat-id order wins when two rooms carry one recording).
    RemoteRecordingLookup(const QMap<QString, RemoteRecording> &cacheByChatId, QList<RemoteRecording> list);

    // The cache's entry for `id` when it has one; else the first listed
    // recording with that id (the list is only scanned on a cache miss, as
    // this runs for every row and every search).
    std::optional<RemoteRecording> find(const QString &id) const;

private:
    QHash<QString, RemoteRecording> m_cacheByRecordingId;
    QList<RemoteRecording> m_list;
};

} // namespace quorvel
