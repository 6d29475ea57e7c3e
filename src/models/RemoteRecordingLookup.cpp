/*
 * Indexes the store's cache by recording id once, then answers lookups from that index and, on a
 * miss, from the list.
 */
#include "RemoteRecordingLookup.h"

namespace quorvel {

RemoteRecordingLookup::RemoteRecordingLookup(const QMap<QString, RemoteRecording> &cacheByChatId,
                                             QList<RemoteRecording> list)
    : m_list(std::move(list))
{
    // QMap iterates in ascending key order, so with rooms "a" and "b" both holding recording "r1",
    // the entry of "a" is kept and "b" is skipped.
    for (const RemoteRecording &recording : cacheByChatId) {
        if (!m_cacheByRecordingId.contains(recording.id))
            m_cacheByRecordingId.insert(recording.id, recording);
    }
}

std::optional<RemoteRecording> RemoteRecordingLookup::find(const QString &id) const
{
    const auto cached = m_cacheByRecordingId.constFind(id);
    if (cached != m_cacheByRecordingId.constEnd())
        return *cached;
    for (const RemoteRecording &recording : m_list) {
        if (recording.id == id)
            return recording;
    }
    return std::nullopt;
}

} // namespace quorvel
