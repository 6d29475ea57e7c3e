#include "LibraryFilter.h"

namespace quorvel {

QList<RecordingSource> LibraryFilter::apply(const QList<RecordingSource> &items, const std::optional<QString> &groupId,
                                            const QString &searchText, const RemoteRecordingLookup &remotes,
                                            const QHash<QString, QString> &storedSummaries)
{
    const QString query = searchText.trimmed();
    QList<RecordingSource> shown;
    for (const RecordingSource &item : items) {
        if (groupId && item.taskId() != groupId)
            continue;
        if (query.isEmpty() || matches(item, query, remotes, storedSummaries))
            shown.append(item);
    }
    return shown;
}

bool LibraryFilter::matches(const RecordingSource &item, const QString &trimmedQuery,
                            const RemoteRecordingLookup &remotes, const QHash<QString, QString> &storedSummaries)
{
    const auto contains = [&](const std::optional<QString> &text) {
        return text && text->contains(trimmedQuery, Qt::CaseInsensitive);
    };
    return contains(item.displayTitle(remotes)) || contains(item.summaryText(remotes, storedSummaries))
        || contains(item.transcriptText(remotes));
}

} // namespace quorvel
