// What the library list shows for a group and a search text.

#include "app/library/LibraryFilter.h"

#include "support/LibraryItemIds.h"

#include <gtest/gtest.h>

using namespace quorvel;

namespace {

// Builds a local recording whose own transcription holds a phrase found nowhere else. Searching
// for "kept only" must then find nothing, which shows that this field is not searched.
Recording local(const QString &id, const QString &title, std::optional<QString> taskId = std::nullopt)
{
    Recording recording;
    recording.id = id;
    recording.fileName = id + QStringLiteral(".m4a");
    recording.chatTitle = title;
    recording.createdAt = QDateTime::fromSecsSinceEpoch(1'700'000'000);
    recording.taskId = std::move(taskId);
    recording.transcription = QStringLiteral("kept only in the local record");
    return recording;
}

// The chat id is "room-" and the recording's id, so "b" gets "room-b", the key under which the
// lookup below holds this copy. Its transcript is the sole source of the word "roadmap".
RemoteRecording cloudCopy(const QString &id, std::optional<QString> taskId)
{
    RemoteRecording recording;
    recording.id = id;
    recording.chatId = QStringLiteral("room-") + id;
    recording.fileName = id + QStringLiteral(".m4a");
    recording.transcription = QStringLiteral("we talked about the quarterly roadmap");
    recording.taskId = std::move(taskId);
    return recording;
}

} // namespace

TEST(LibraryFilterTest, NarrowsByTheItemsOwnGroupAndByTitleSummaryOrTranscript)
{
    const QList<RecordingSource> items = {
        RecordingSource::local(local("a", "Budget review", QStringLiteral("g1"))),
        RecordingSource::local(local("b", "Hiring sync")),
        RecordingSource::local(local("c", "Café planning", QStringLiteral("g2"))),
    };
    // "b" has a cloud copy filed under g1: the list does not consult it.
    const RemoteRecordingLookup remotes({{QStringLiteral("room-b"), cloudCopy("b", QStringLiteral("g1"))}}, {});
    // Keyed by the recording's id: "opening" occurs in neither title nor transcript of "c", so
    // finding it proves that the summary is searched.
    const QHash<QString, QString> summaries = {{QStringLiteral("c"), QStringLiteral("Menu and opening hours")}};

    // An absent group means no narrowing by group, and a group and a search must both match. Under
    // "g1" only "a" appears, although the cloud copy of "b" names that group too. The accent row
    // pairs with "café": the same title is found with the accent and missed without it.
    const struct
    {
        const char *what;
        std::optional<QString> group;
        QString search;
        QStringList expected;
    } cases[] = {
        {"everything", std::nullopt, "", {"a", "b", "c"}},
        {"a group by the item's own id", QStringLiteral("g1"), "", {"a"}},
        {"a group nothing is filed under", QStringLiteral("g9"), "", {}},
        {"blank search narrows nothing", std::nullopt, "  \n\t", {"a", "b", "c"}},
        {"trimmed, any case", std::nullopt, "  Budget ", {"a"}},
        {"lower-case query, capital title", std::nullopt, "hiring", {"b"}},
        {"a word of the stored summary", std::nullopt, "opening", {"c"}},
        {"a word of the cloud copy's transcript", std::nullopt, "ROADMAP", {"b"}},
        {"not the local record's own transcript", std::nullopt, "kept only", {}},
        {"accents count", std::nullopt, "cafe", {}},
        {"group and search together", QStringLiteral("g2"), "café", {"c"}},
        {"nothing matches", std::nullopt, "zebra", {}},
    };
    // The ids are compared as lists, so a filter that kept the right items in another order would
    // fail as well.
    for (const auto &c : cases)
        EXPECT_EQ(test::idsOf(LibraryFilter::apply(items, c.group, c.search, remotes, summaries)), c.expected)
            << c.what;
}
