// One library row's state: what it shows of local, cloud and document items,
// its group, and the summary it fetches once into its session's store.

#include "QmlViewFixture.h"
#include "app/AppServices.h"
#include "support/WithServices.h"

#include "app/RecordingRowModel.h"

#include "platform/store/DocumentStore.h"
#include "services/AccountSession.h"
#include "services/AuthService.h"
#include "services/SessionManager.h"
#include "services/SummaryStore.h"
#include "services/StoreAccessRules.h"
#include "services/UserService.h"
#include "support/RunTask.h"
#include "support/TestEnvironment.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace quorvel;

namespace {

// The duration of 3725 seconds is 1 hour, 2 minutes and 5 seconds, which exercises all three parts
// of the duration text. No group id is set, so tests that need one assign it themselves.
Recording localRecording(const QString &id)
{
    Recording recording;
    recording.id = id;
    recording.fileName = id + QStringLiteral(".m4a");
    recording.chatTitle = QStringLiteral("Weekly sync");
    recording.createdAt = QDateTime::currentDateTime();
    recording.duration = 3725;
    return recording;
}

// The id is optional so that a test can list a group without one and check that an ungrouped
// recording doesn't match it.
JobTask group(std::optional<QString> id, const QString &name)
{
    JobTask task;
    task.id = std::move(id);
    task.name = name;
    return task;
}

class RecordingRowModelTest : public test::WithServices<AppServices>
{
protected:
    void SetUp() override
    {
        WithServices::SetUp();
        installAccessRules(store::DocumentStore::shared());
    }

    AccountSession *session() { return services().sessions().session(); }

    // A room of the signed-in account carrying `summary`.
    void putRoom(const QString &recordingId, const QString &summary)
    {
        // The account has to exist before the uid is read below, because the room lists that uid
        // as its participant. Each task is run to its end here, so the room is stored when this
        // helper returns.
        test::runTask(services().auth().createAccount(QStringLiteral("ada@example.org"), QStringLiteral("secret1"),
                                                          QStringLiteral("Ada"), QString()));
        test::runTask(services().users().fetchUser());
        const QString uid = session()->uid();
        test::runTask(store::DocumentStore::shared().setDocument(
            QStringLiteral("chatrooms/room-") + recordingId,
            {{QStringLiteral("participantIds"), store::Array{store::Value(uid)}},
             {QStringLiteral("recordingId"), recordingId},
             {QStringLiteral("summary"), summary}}));
    }
};

// One row is given three sources in turn, so this also checks that a new source replaces what the
// previous one showed, for example that the local flag drops when a document follows a recording.
TEST_F(RecordingRowModelTest, ShowsWhatTheItemIs)
{
    RecordingRowModel row;
    row.setSource(RecordingSource::local(localRecording(QStringLiteral("1700000000"))));
    EXPECT_EQ(row.title(), QStringLiteral("Weekly sync"));
    // 3725 = 1 * 3600 + 2 * 60 + 5, with minutes and seconds padded to two digits once hours are
    // shown.
    EXPECT_EQ(row.durationText(), QStringLiteral("1:02:05"));
    EXPECT_TRUE(row.isLocal());
    EXPECT_FALSE(row.isDocument());
    EXPECT_FALSE(row.dateText().isEmpty());

    Document document;
    document.id = QStringLiteral("doc");
    document.fileName = QStringLiteral("notes.pdf");
    row.setSource(RecordingSource::document(document));
    EXPECT_TRUE(row.isDocument());
    EXPECT_FALSE(row.isLocal());
    // A document has no length to show, so the 1:02:05 of the recording before it must not linger.
    EXPECT_EQ(row.durationText(), QStringLiteral("0:00"));

    RemoteRecording cloudOnly;
    cloudOnly.id = QStringLiteral("cloud");
    cloudOnly.duration = 59;
    row.setSource(RecordingSource::remote(cloudOnly));
    EXPECT_FALSE(row.isLocal() || row.isDocument());
    // Below one hour the hour part is left out and the minute is not padded.
    EXPECT_EQ(row.durationText(), QStringLiteral("0:59"));
}

TEST_F(RecordingRowModelTest, FetchesTheSummaryOnceAndIsRebuiltUnderANewIdentity)
{
    const QString id = QStringLiteral("1700000001");
    putRoom(id, QStringLiteral("The team agreed on the budget."));
    RecordingRowModel row;
    row.setSession(session());
    // The spy is attached after the session is set, so it counts only the signals caused by the
    // source and by the summary's arrival.
    QSignalSpy changed(&row, &RecordingRowModel::changed);

    row.setSource(RecordingSource::local(localRecording(id)));
    // Checked before any events are processed, while the summary is still absent. The suffix is
    // "-n" without a summary and turns into "-s" once there is one, which gives the row a new
    // identity.
    EXPECT_EQ(row.rowIdentity(), id + QStringLiteral("-n"));
    ASSERT_TRUE(test::processEventsUntil([&] { return !row.summary().isEmpty(); }));
    EXPECT_EQ(row.summary(), QStringLiteral("The team agreed on the budget."));
    EXPECT_EQ(row.rowIdentity(), id + QStringLiteral("-s"));
    // One change for the new source and one for the fetched summary are the minimum; a lower bound
    // leaves room for further notifications.
    EXPECT_GE(changed.count(), 2);

    // Every row of that recording reads the same store.
    RecordingRowModel other;
    other.setSession(session());
    // No events are processed between this line and the check below, so the summary has to come
    // from what the first row already fetched. A second asynchronous fetch would leave it empty
    // here.
    other.setSource(RecordingSource::local(localRecording(id)));
    EXPECT_EQ(other.summary(), QStringLiteral("The team agreed on the budget."));
}

TEST_F(RecordingRowModelTest, GroupIsTheFirstListedGroupWithTheItemsGroupId)
{
    Recording recording = localRecording(QStringLiteral("r"));
    RemoteRecording copy;
    copy.id = recording.id;
    copy.taskId = QStringLiteral("g2");
    // The lookup is keyed by recording id, and the copy shares the id of the local recording,
    // which is how its group g2 is found.
    const RemoteRecordingLookup remotes({{copy.id, copy}}, {});
    // The list holds two traps: a group with no id at all, and a second group reusing g1, which
    // must lose to the earlier "First".
    const QList<JobTask> tasks = {group(std::nullopt, QStringLiteral("No id")), group(QStringLiteral("g1"), "First"),
                                  group(QStringLiteral("g2"), "Second"), group(QStringLiteral("g1"), "Duplicate")};

    // Without an own group id the cloud copy's names the group.
    EXPECT_EQ(RecordingRowModel::groupName(RecordingSource::local(recording), remotes, tasks), QStringLiteral("Second"));
    recording.taskId = QStringLiteral("g1");
    EXPECT_EQ(RecordingRowModel::groupName(RecordingSource::local(recording), remotes, tasks), QStringLiteral("First"));
    // An own id naming no group wins over the copy's existing one.
    recording.taskId = QStringLiteral("gone");
    // The copy still points to g2, so falling back to it would give "Second" instead of no group.
    EXPECT_EQ(RecordingRowModel::groupName(RecordingSource::local(recording), remotes, tasks), std::nullopt);
    // Neither the recording nor a copy supplies a group id here. Comparing two empty optionals
    // would count as equal and wrongly pick the "No id" group.
    EXPECT_EQ(RecordingRowModel::groupName(RecordingSource::local(localRecording("x")), {}, tasks), std::nullopt);
}

// A fresh model is built on each side of the edition switch, so this covers the symbol read after
// the change and not an update of an existing row.
TEST_F(RecordingRowModelTest, GroupSymbolFollowsTheEdition)
{
    EXPECT_EQ(RecordingRowModel().groupSymbol(), QStringLiteral("folder"));
    useEdition(AppInfo::Edition::Lecture);
    EXPECT_EQ(RecordingRowModel().groupSymbol(), QStringLiteral("books.vertical"));
}

// Draws the real QML row and checks visibility, positions and warnings, which the model tests
// above can't see.
class RecordingRowModelViewTest : public test::QmlViewFixture
{
protected:
    // The row drawn for `source` with `remotes`, laid out.
    void show(const RecordingSource &source, const RemoteRecordingLookup &remotes = {})
    {
        QQuickItem *root = load(QStringLiteral("RecordingRow.qml"), {}, QSize(420, 80));
        // A failed assertion leaves only this helper, not the calling test, whose own checks still
        // run afterwards.
        ASSERT_TRUE(root);
        auto *row = qobject_cast<RecordingRowModel *>(root->property("view").value<QObject *>());
        ASSERT_TRUE(row);
        row->setRemoteRecordings(remotes);
        row->setSource(source);
        // Bindings and layout need a moment to run before the tests read visibility and positions.
        settle(50);
    }

    // Visibility in Qt Quick is the effective one, so an item also counts as hidden when one of
    // its ancestors is. The name must exist in the loaded row, since the result is dereferenced
    // directly.
    bool shown(const char *name) const { return child(QLatin1String(name))->isVisible(); }

    // The detail line's symbol comes after the date, never over it.
    void expectAfterDate(const char *symbol) const
    {
        const QQuickItem *date = child(QStringLiteral("dateLabel"));
        // Both positions are relative to the item's parent, so the comparison holds while the
        // label and the symbol share one.
        EXPECT_GE(child(QLatin1String(symbol))->x(), date->x() + date->width()) << symbol;
    }
};

TEST_F(RecordingRowModelViewTest, ALocalRecordingShowsItsSummaryAndTheDriveSymbol)
{
    RemoteRecording copy;
    copy.id = QStringLiteral("1700000002");
    copy.summary = QStringLiteral("Agreed on the plan.");
    // No session is set on this row, so the summary line is filled from the cloud copy in the
    // lookup.
    show(RecordingSource::local(localRecording(copy.id)), RemoteRecordingLookup({{copy.id, copy}}, {}));
    EXPECT_TRUE(shown("summaryLabel"));
    EXPECT_TRUE(shown("localSymbol"));
    EXPECT_FALSE(shown("documentSymbol"));
    // Neither the recording nor its copy carries a group id, so the group label stays hidden.
    EXPECT_FALSE(shown("groupLabel"));
    expectAfterDate("localSymbol");
    // A row that looks right but reports a warning while it is drawn still fails.
    EXPECT_EQ(m_warnings, QStringList());
}

TEST_F(RecordingRowModelViewTest, ADocumentShowsTheDocumentSymbolAndNoSummaryLine)
{
    Document document;
    document.id = QStringLiteral("doc");
    document.fileName = QStringLiteral("notes.pdf");
    show(RecordingSource::document(document));
    EXPECT_FALSE(shown("summaryLabel"));
    EXPECT_FALSE(shown("localSymbol"));
    EXPECT_TRUE(shown("documentSymbol"));
    expectAfterDate("documentSymbol");
    // The duration label keeps its zero text for a document, matching what the model returns.
    EXPECT_EQ(child(QStringLiteral("durationLabel"))->property("text").toString(), QStringLiteral("0:00"));
    EXPECT_EQ(m_warnings, QStringList());
}

} // namespace
