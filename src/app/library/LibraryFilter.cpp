/*
 * Narrows the recordings by group and search text in one pass. apply trims the text and prepares
 * the index query once, before the loop, and matches then tests the items that passed the group
 * check.
 */
#include "LibraryFilter.h"

namespace quorvel {

QList<RecordingSource> LibraryFilter::apply(const QList<RecordingSource> &items, const std::optional<QString> &groupId,
                                            const QString &searchText, const RemoteRecordingLookup &remotes,
                                            const QHash<QString, QString> &storedSummaries,
                                            const TextSearchIndex *transcripts)
{
    const QString query = searchText.trimmed();
    const TextSearchIndex::Query prepared(query);
    QList<RecordingSource> shown;
    for (const RecordingSource &item : items) {
        if (groupId && item.taskId() != groupId)
            continue;
        // The empty query is tested first, so that items without any text stay in an unsearched
        // list; matches would turn them down.
        if (query.isEmpty() || matches(item, query, prepared, remotes, storedSummaries, transcripts))
            shown.append(item);
    }
    return shown;
}

bool LibraryFilter::matches(const RecordingSource &item, const QString &trimmedQuery,
                            const TextSearchIndex::Query &prepared, const RemoteRecordingLookup &remotes,
                            const QHash<QString, QString> &storedSummaries, const TextSearchIndex *transcripts)
{
    const auto contains = [&](const std::optional<QString> &text) {
        return text && text->contains(trimmedQuery, Qt::CaseInsensitive);
    };
    // The first hit ends the test. The index is asked last, by the item's id, and only when one
    // was given.
    return contains(item.displayTitle(remotes)) || contains(item.summaryText(remotes, storedSummaries))
        || contains(item.transcriptText(remotes)) || (transcripts && transcripts->matches(item.id(), prepared));
}

} // namespace quorvel
