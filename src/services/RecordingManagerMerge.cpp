// The library list: the local recordings and the recordings known from chat
// rooms, merged into one item per recording id.

#include "RecordingManager.h"

#include "LibraryMerge.h"

#include "platform/files/FileManager.h"
#include "platform/system/AppError.h"
#include "platform/system/ConsoleLog.h"

#include <algorithm>

namespace quorvel {

// The names in the recordings folder; when it cannot be listed every local
// recording counts as present, so a passing fault does not swap the local
// items for cloud ones.
QSet<QString> RecordingManager::presentFileNames() const
{
    QSet<QString> names;
    try {
        for (const QString &name : FileManager::listDirectory(recordingsFolder(), FileManager::HiddenFiles::Skip))
            names.insert(name);
    } catch (const AppError &) {
        for (const Recording &recording : m_recordings)
            names.insert(recording.fileName);
    }
    return names;
}

void RecordingManager::mergeRecordings()
{
    ConsoleLog::write(QStringLiteral("🔄 [DEBUG] Merging: %1 local + %2 remote recordings")
                          .arg(m_recordings.size())
                          .arg(m_remoteRecordings.size()));
    m_recordingSources = LibraryMerge::merge(m_recordings, m_remoteRecordings, presentFileNames());
    emit recordingSourcesChanged();

    const qsizetype total = m_recordingSources.size();
    const qsizetype remote = std::count_if(m_recordingSources.cbegin(), m_recordingSources.cend(),
                                           [](const RecordingSource &item) {
                                               return item.kind() != RecordingSource::Kind::local;
                                           });
    ConsoleLog::write(QStringLiteral("✅ Merge complete: %1 total recordings displayed").arg(total));
    ConsoleLog::write(QStringLiteral("📊 Display breakdown: %1 using remote data, %2 using local data")
                          .arg(remote)
                          .arg(total - remote));
}

} // namespace quorvel
