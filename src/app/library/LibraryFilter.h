#pragma once

#include "models/RecordingSource.h"
#include "models/RemoteRecordingLookup.h"
#include "models/TextSearchIndex.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace quorvel {

// What the library list shows for a sidebar choice and a search text: the
// items of one group (by the item's own group id; the cloud copy is not
// consulted) or all of them, narrowed to those whose title, summary or
// transcript contains the search text. The transcript is the item's own
// (a document's text, a cloud copy's) or, for a recording whose transcript
// lives in its chat room, the one `transcripts` holds by recording id. The
// search is trimmed and ignores case; an empty or blank one narrows
// nothing. Reads memory only, so typing narrows the list at once. The
// library's order is kept.
class LibraryFilter
{
public:
    // `groupId` none keeps every group; `transcripts` none knows no room's
    // transcript.
    static QList<RecordingSource> apply(const QList<RecordingSource> &items, const std::optional<QString> &groupId,
                                        const QString &searchText, const RemoteRecordingLookup &remotes,
                                        const QHash<QString, QString> &storedSummaries,
                                        const TextSearchIndex *transcripts = nullptr);

private:
    static bool matches(const RecordingSource &item, const QString &trimmedQuery,
                        const TextSearchIndex::Query &prepared, const RemoteRecordingLookup &remotes,
                        const QHash<QString, QString> &storedSummaries, const TextSearchIndex *transcripts);
};

} // namespace quorvel
