/*
 * Produces the displayed library list: it hands the local and remote recordings to LibraryMerge
 * together with the file names found in the folder, stores the result, then signals and logs it.
 */
#include "MergedLibrary.h"

#include "LibraryMerge.h"

#include "platform/files/FileManager.h"
#include "platform/system/AppError.h"
#include "platform/system/ConsoleLog.h"

#include <algorithm>

namespace quorvel {

QSet<QString> MergedLibrary::presentFileNames(const QString &folder, const QList<Recording> &local)
{
    QSet<QString> names;
    // The listing is complete before the loop takes its first name, so when it throws, the set is
    // still empty and ends up with the local records' names alone.
    try {
        for (const QString &name : FileManager::listDirectory(folder, FileManager::HiddenFiles::Skip))
            names.insert(name);
    } catch (const AppError &) {
        for (const Recording &recording : local)
            names.insert(recording.fileName);
    }
    return names;
}

void MergedLibrary::rebuild(const QList<Recording> &local, const QList<RemoteRecording> &remote, const QString &folder)
{
    ConsoleLog::write(
        QStringLiteral("🔄 [DEBUG] Merging: %1 local + %2 remote recordings").arg(local.size()).arg(remote.size()));
    m_recordingSources = LibraryMerge::merge(local, remote, presentFileNames(folder, local));
    // Sent after the assignment, so a slot that reads recordingSources() gets the new list.
    emit recordingSourcesChanged();

    const qsizetype total = m_recordingSources.size();
    // Every kind but local counts as remote: 5 items with 2 local ones log 3 and 2.
    const qsizetype fromCloud =
        std::count_if(m_recordingSources.cbegin(), m_recordingSources.cend(),
                      [](const RecordingSource &item) { return item.kind() != RecordingSource::Kind::local; });
    ConsoleLog::write(QStringLiteral("✅ Merge complete: %1 total recordings displayed").arg(total));
    ConsoleLog::write(QStringLiteral("📊 Display breakdown: %1 using remote data, %2 using local data")
                          .arg(fromCloud)
                          .arg(total - fromCloud));
}

} // namespace quorvel

#include "moc_MergedLibrary.cpp"
