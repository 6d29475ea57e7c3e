#include "RemoteRecordingLookup.h"

namespace quorvel {

RemoteRecordingLookup::RemoteRecordingLookup(QHash<QString, RemoteRecording> cache, QList<RemoteRecording> list)
    : m_cache(std::move(cache))
    , m_list(std::move(list))
{
}

std::optional<RemoteRecording> RemoteRecordingLookup::find(const QString &id) const
{
    const auto cached = m_cache.constFind(id);
    if (cached != m_cache.constEnd())
        return *cached;
    for (const RemoteRecording &recording : m_list) {
        if (recording.id == id)
            return recording;
    }
    return std::nullopt;
}

} // namespace quorvel
