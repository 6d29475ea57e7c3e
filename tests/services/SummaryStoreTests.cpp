/*
 * Checks how SummaryStore finds the summary of a recording among the chat rooms and how often it
 * asks for one. Each test writes rooms through the fixture, runs a fetch to its end and then looks
 * the recording's id up in the store's map of summaries. The store remembers which ids it has
 * asked for, so the order in which a test writes a room and fetches decides the result.
 */
#include "ChatStoreTest.h"

#include "services/SummaryStore.h"
#include "support/RulesSetAside.h"

#include <QSignalSpy>

using namespace quorvel;

namespace {

const QString recordingId = QStringLiteral("1700000000");

class SummaryStoreTest : public test::ChatStoreTest
{
protected:
    void SetUp() override
    {
        ChatStoreTest::SetUp();
        actAs(QStringLiteral("ada"));
        m_summaryStore = std::make_unique<SummaryStore>(services().store());
    }

    void TearDown() override
    {
        // Released before the base tear-down, the reverse of SetUp, so that it never outlives the
        // services whose store it was built with.
        m_summaryStore.reset();
        ChatStoreTest::TearDown();
    }

    // A null summary leaves the field out of the room, while an empty string or a number is
    // written as it stands.
    void putRoom(const QString &roomId, const QString &forRecording, store::Value summary)
    {
        store::Map room{{QStringLiteral("participantIds"), store::Array{store::Value(QStringLiteral("ada"))}},
                        {QStringLiteral("recordingId"), forRecording}};
        if (!summary.isNull())
            room.emplace(QStringLiteral("summary"), std::move(summary));
        // Some rooms hold what an older version left (a summary of another type).
        test::withRulesSetAside(store(), [&] { put(QStringLiteral("chatrooms/") + roomId, std::move(room)); });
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
        test::runTask(summaryStore().fetchSummary(item, remotes));
    }

    // Gives nullopt when the map has no entry for the id, which keeps that case apart from an
    // entry with empty text.
    std::optional<QString> stored(const QString &id = recordingId)
    {
        const auto found = summaryStore().summaries().constFind(id);
        return found == summaryStore().summaries().constEnd() ? std::nullopt : std::optional<QString>(*found);
    }

    std::unique_ptr<SummaryStore> m_summaryStore;
    SummaryStore &summaryStore() { return *m_summaryStore; }
};

TEST_F(SummaryStoreTest, TakesTheFirstRoomWithANonEmptySummaryText)
{
    // The rooms a to c belong to the recording: an empty text and a number are passed over, and
    // c-room supplies the summary. d-room has a usable text but another recording's id, so one
    // entry and one signal remain.
    putRoom(QStringLiteral("a-room"), recordingId, QString());
    putRoom(QStringLiteral("b-room"), recordingId, store::Value(int64_t(7)));
    putRoom(QStringLiteral("c-room"), recordingId, QStringLiteral("Second room's summary"));
    putRoom(QStringLiteral("d-room"), QStringLiteral("other"), QStringLiteral("Another recording"));
    QSignalSpy changes(&summaryStore(), &SummaryStore::summariesChanged);

    fetch(localItem());

    EXPECT_EQ(stored(), QStringLiteral("Second room's summary"));
    EXPECT_EQ(summaryStore().summaries().size(), 1);
    EXPECT_EQ(changes.count(), 1);
}

TEST_F(SummaryStoreTest, AsksForEachRecordingOnlyOncePerRun)
{
    putRoom(QStringLiteral("room"), recordingId, store::Value());
    fetch(localItem());
    // A room without a summary still counts as an answer, so the id stays used up.
    EXPECT_EQ(stored(), std::nullopt);

    // A summary written later is not fetched again in this run.
    putRoom(QStringLiteral("room"), recordingId, QStringLiteral("Late summary"));
    fetch(localItem());
    EXPECT_EQ(stored(), std::nullopt);
}

TEST_F(SummaryStoreTest, AFailedQueryIsSwallowedAndNotRepeated)
{
    putRoom(QStringLiteral("room"), recordingId, QStringLiteral("Summary"));
    actAs(std::nullopt); // signed out: the store refuses every read
    EXPECT_NO_THROW(fetch(localItem()));
    EXPECT_EQ(stored(), std::nullopt);

    actAs(QStringLiteral("ada"));
    // The room can be read again here, so a missing summary shows that the failed attempt already
    // used up the id.
    fetch(localItem());
    EXPECT_EQ(stored(), std::nullopt);
}

TEST_F(SummaryStoreTest, RowsStartingTogetherShareOneFetch)
{
    putRoom(QStringLiteral("room"), recordingId, QStringLiteral("Summary"));
    QSignalSpy changes(&summaryStore(), &SummaryStore::summariesChanged);

    // Both tasks exist before either is run to its end, so the second must find the id taken. Two
    // fetches then give one change signal.
    auto first = summaryStore().fetchSummary(localItem(), {});
    auto second = summaryStore().fetchSummary(localItem(), {});
    test::runTask(std::move(first));
    test::runTask(std::move(second));

    EXPECT_EQ(stored(), QStringLiteral("Summary"));
    EXPECT_EQ(changes.count(), 1);
}

TEST_F(SummaryStoreTest, KnownSummariesAndDocumentsSendNoQueryAndReserveNoId)
{
    putRoom(QStringLiteral("room"), recordingId, QStringLiteral("From the room"));

    RemoteRecording copy;
    copy.id = recordingId;
    copy.summary = QStringLiteral("Already known");
    // The lookup already has a text for this id. It is not copied into the store's own map, which
    // is why nothing is stored below.
    fetch(localItem(), RemoteRecordingLookup({{recordingId, copy}}, {}));
    Document document;
    document.id = recordingId;
    fetch(RecordingSource::document(document));
    EXPECT_EQ(stored(), std::nullopt);

    // Neither reserved the id: an item without a known summary still asks.
    fetch(localItem());
    EXPECT_EQ(stored(), QStringLiteral("From the room"));
}

} // namespace
