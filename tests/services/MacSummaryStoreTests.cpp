/*
 * Checks how summaries are fetched from chat rooms and kept by recording id for the length of a
 * run. Each test puts rooms into the test chat store, asks for a library item's summary and then
 * reads the map the store keeps. An id is reserved when its query begins, so a later request for
 * it sends nothing, even if the query failed or found no summary. Items whose summary is already
 * known, and documents, are turned away before that reservation, which leaves the id free for a
 * later request.
 */
#include "ChatStoreTest.h"

#include "services/MacSummaryStore.h"

#include <QSignalSpy>

using namespace quorvel;

namespace {

const QString recordingId = QStringLiteral("1700000000");

class MacSummaryStoreTest : public test::ChatStoreTest
{
protected:
    void SetUp() override
    {
        // The base fixture is set up before the user is chosen. The rooms name "ada" as
        // participant, and reads are refused while nobody is signed in.
        ChatStoreTest::SetUp();
        actAs(QStringLiteral("ada"));
    }

    // A null summary leaves the field out of the room altogether, which stands for a room that has
    // not been summarised yet.
    void putRoom(const QString &roomId, const QString &forRecording, store::Value summary)
    {
        store::Map room{{QStringLiteral("participantIds"), store::Array{store::Value(QStringLiteral("ada"))}},
                        {QStringLiteral("recordingId"), forRecording}};
        if (!summary.isNull())
            room.emplace(QStringLiteral("summary"), std::move(summary));
        put(QStringLiteral("chatrooms/") + roomId, std::move(room));
    }

    static RecordingSource localItem(const QString &id = recordingId)
    {
        Recording recording;
        recording.id = id;
        recording.fileName = id + QStringLiteral(".m4a");
        return RecordingSource::local(recording);
    }

    void fetch(const RecordingSource &item, const RemoteRecordingLookup &remotes = {})
    {
        test::runTask(m_store.fetchSummary(item, remotes));
    }

    // Returns nullopt for an id with no entry, so a missing summary can be told from a stored
    // empty one.
    std::optional<QString> stored(const QString &id = recordingId) const
    {
        const auto found = m_store.summaries().constFind(id);
        return found == m_store.summaries().constEnd() ? std::nullopt : std::optional<QString>(*found);
    }

    MacSummaryStore m_store;
};

TEST_F(MacSummaryStoreTest, TakesTheFirstRoomWithANonEmptySummaryText)
{
    // The first room has empty text, the second a number instead of text, and the last belongs to
    // another recording. That leaves c-room as the one valid answer, and a wrong type must be
    // skipped without ending the search.
    putRoom(QStringLiteral("a-room"), recordingId, QString());
    putRoom(QStringLiteral("b-room"), recordingId, store::Value(int64_t(7)));
    putRoom(QStringLiteral("c-room"), recordingId, QStringLiteral("Second room's summary"));
    putRoom(QStringLiteral("d-room"), QStringLiteral("other"), QStringLiteral("Another recording"));
    QSignalSpy changes(&m_store, &MacSummaryStore::summariesChanged);

    fetch(localItem());

    EXPECT_EQ(stored(), QStringLiteral("Second room's summary"));
    EXPECT_EQ(m_store.summaries().size(), 1);
    EXPECT_EQ(changes.count(), 1);
}

TEST_F(MacSummaryStoreTest, AsksForEachRecordingOnlyOncePerRun)
{
    // The first fetch finds a room but no summary, and that answer counts as final for the run.
    putRoom(QStringLiteral("room"), recordingId, store::Value());
    fetch(localItem());
    EXPECT_EQ(stored(), std::nullopt);

    // A summary written later is not fetched again in this run.
    putRoom(QStringLiteral("room"), recordingId, QStringLiteral("Late summary"));
    fetch(localItem());
    EXPECT_EQ(stored(), std::nullopt);
}

TEST_F(MacSummaryStoreTest, AFailedQueryIsSwallowedAndNotRepeated)
{
    putRoom(QStringLiteral("room"), recordingId, QStringLiteral("Summary"));
    actAs(std::nullopt); // signed out: the store refuses every read
    EXPECT_NO_THROW(fetch(localItem()));
    EXPECT_EQ(stored(), std::nullopt);

    // The same read would now succeed, so still finding nothing shows that the failed attempt used
    // up the id.
    actAs(QStringLiteral("ada"));
    fetch(localItem());
    EXPECT_EQ(stored(), std::nullopt);
}

TEST_F(MacSummaryStoreTest, RowsStartingTogetherShareOneFetch)
{
    putRoom(QStringLiteral("room"), recordingId, QStringLiteral("Summary"));
    QSignalSpy changes(&m_store, &MacSummaryStore::summariesChanged);

    // Both requests are made before either is run to its end, so the second cannot rely on a
    // stored result. One change signal shows that the summary was stored once.
    auto first = m_store.fetchSummary(localItem(), {});
    auto second = m_store.fetchSummary(localItem(), {});
    test::runTask(std::move(first));
    test::runTask(std::move(second));

    EXPECT_EQ(stored(), QStringLiteral("Summary"));
    EXPECT_EQ(changes.count(), 1);
}

TEST_F(MacSummaryStoreTest, KnownSummariesAndDocumentsSendNoQueryAndReserveNoId)
{
    putRoom(QStringLiteral("room"), recordingId, QStringLiteral("From the room"));

    RemoteRecording copy;
    copy.id = recordingId;
    copy.summary = QStringLiteral("Already known");
    // The lookup already holds a summary for this id. It is not copied into the store's own map,
    // which stays empty.
    fetch(localItem(), RemoteRecordingLookup({{recordingId, copy}}, {}));
    Document document;
    document.id = recordingId;
    // The document shares the recording's id on purpose: if it sent a query, it would find the
    // room's summary.
    fetch(RecordingSource::document(document));
    EXPECT_EQ(stored(), std::nullopt);

    // Neither reserved the id: an item without a known summary still asks.
    fetch(localItem());
    EXPECT_EQ(stored(), QStringLiteral("From the room"));
}

} // namespace
