#pragma once

#include "RemoteRecording.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace quorvel {

// The cloud copies of recordings the library knows: the recordings store's
// cache by recording id and its list of remote recordings. Library items look
// their cloud copy up here, so rows, search and the recording window agree on
// it. Both containers are shared copies (cheap to pass by value).
class RemoteRecordingLookup
{
public:
    RemoteRecordingLookup() = default;
    RemoteRecordingLookup(QHash<QString, RemoteRecording> cache, QList<RemoteRecording> list);

    // The cache's entry for `id` when it has one; else the first listed
    // recording with that id (the list is only scanned on a cache miss, as
    // this runs for every row and every search).
    std::optional<RemoteRecording> find(const QString &id) const;

private:
    QHash<QString, RemoteRecording> m_cache;
    QList<RemoteRecording> m_list;
};

} // namespace quorvel
