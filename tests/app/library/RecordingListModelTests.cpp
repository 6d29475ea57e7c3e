// The library list model: row by row changes matched by item id (checked by
// QAbstractItemModelTester and by persistent indexes that must follow their
// item), the roles a row shows (its group, its symbol, the summary it
// fetches), and the list following the recordings store.

#include "app/library/RecordingListModel.h"
#include "app/shell/AppServices.h"
#include "support/WithServices.h"

#include "fakes/ScriptedAudioRecorder.h"
#include "platform/auth/AuthClient.h"
#include "platform/store/DocumentStore.h"
#include "services/AuthService.h"
#include "services/RecordingManager.h"
#include "services/SessionManager.h"
#include "services/StoreAccessRules.h"
#include "services/UserService.h"
#include "support/AudioFixtures.h"
#include "support/RunTask.h"
#include "support/TestEnvironment.h"

#include <QAbstractItemModelTester>
#include <QPersistentModelIndex>

#include <gtest/gtest.h>

#include <map>
#include <memory>

using namespace quorvel;

namespace {

// All values except the id, title and duration are fixed, so two recordings built from the same
// arguments are equal. The tests that expect no changed roles depend on that.
Recording listedRecording(const QString &id, const QString &title = QStringLiteral("Weekly sync"), double duration = 60)
{
    Recording recording;
    recording.id = id;
    recording.fileName = id + QStringLiteral(".m4a");
    recording.chatTitle = title;
    recording.createdAt = QDateTime::fromSecsSinceEpoch(1'700'000'000);
    recording.duration = duration;
    return recording;
}

QList<RecordingSource> locals(const QStringList &ids)
{
    QList<RecordingSource> items;
    for (const QString &id : ids)
        items.append(RecordingSource::local(listedRecording(id)));
    return items;
}

// Every change signal of a model, written down as it comes.
class ChangeLog
{
public:
    // The connections use m_context as their receiver, so they end with the log. The tests create
    // a new log for each case on one long-lived model, and an old log must not be called after it
    // is gone.
    explicit ChangeLog(QAbstractItemModel &model)
    {
        // The signal gives an inclusive range, so rows 2 to 3 count as two. The total is the same
        // whether the model reports a run at once or row by row.
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, &m_context,
                         [this](const QModelIndex &, int first, int last) { m_inserted += last - first + 1; });
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved, &m_context,
                         [this](const QModelIndex &, int first, int last) { m_removed += last - first + 1; });
        // Counts signals, not rows: moving a block of three rows in one go adds one.
        QObject::connect(&model, &QAbstractItemModel::rowsMoved, &m_context, [this] { ++m_moves; });
        QObject::connect(&model, &QAbstractItemModel::dataChanged, &m_context,
                         [this](const QModelIndex &from, const QModelIndex &to, const QList<int> &roles) {
                             // Indexing creates the row's entry even when the signal names no
                             // roles, so such a signal still makes quiet() false. Roles reported
                             // twice are listed twice and fail an exact comparison.
                             for (int row = from.row(); row <= to.row(); ++row)
                                 m_changedRoles[row] += roles;
                         });
        QObject::connect(&model, &QAbstractItemModel::modelReset, &m_context, [this] { ++m_resets; });
        // A layout change counts as a reset, since it also replaces the row by row signals these
        // tests ask for.
        QObject::connect(&model, &QAbstractItemModel::layoutChanged, &m_context, [this] { ++m_resets; });
    }

    int inserted() const { return m_inserted; }
    int removed() const { return m_removed; }
    int moves() const { return m_moves; }
    int resets() const { return m_resets; }
    // Row -> the roles reported changed for it.
    const std::map<int, QList<int>> &changedRoles() const { return m_changedRoles; }
    bool quiet() const { return !m_inserted && !m_removed && !m_moves && !m_resets && m_changedRoles.empty(); }

private:
    QObject m_context;
    int m_inserted = 0;
    int m_removed = 0;
    int m_moves = 0;
    int m_resets = 0;
    std::map<int, QList<int>> m_changedRoles;
};

// Reads the ids through data(), as a view would, so it checks what the model shows and not what it
// was given.
QStringList idsOf(const RecordingListModel &model)
{
    QStringList ids;
    for (int row = 0; row < model.rowCount(); ++row)
        ids.append(model.data(model.index(row), RecordingListModel::RecordingIdRole).toString());
    return ids;
}

} // namespace

// Gives each test a new model with Qt's model tester attached. The tester checks the model's
// signals against its rows on every change, so each test here also checks that the model keeps
// Qt's rules.
class RecordingListModelTest : public test::WithServices<AppServices>
{
protected:
    void SetUp() override
    {
        WithServices::SetUp();
        m_model = std::make_unique<RecordingListModel>();
        // Fatal mode aborts at the first broken rule, so the failure shows up at the change that
        // caused it.
        m_tester = std::make_unique<QAbstractItemModelTester>(m_model.get(),
                                                              QAbstractItemModelTester::FailureReportingMode::Fatal);
    }
    void TearDown() override
    {
        // The tester goes before the model it watches, and both go before the base class takes the
        // services down. Left to the destructors, they would live on past
        // WithServices::TearDown().
        m_tester.reset();
        m_model.reset();
        WithServices::TearDown();
    }

    RecordingListModel &model() { return *m_model; }
    QVariant value(int row, RecordingListModel::Role role) { return model().data(model().index(row), role); }

private:
    std::unique_ptr<RecordingListModel> m_model;
    std::unique_ptr<QAbstractItemModelTester> m_tester;
};

TEST_F(RecordingListModelTest, ChangesAreAppliedRowByRowAndEveryKeptRowFollowsItsItem)
{
    // The number of moves is left out on purpose of the expected values: a reorder can be done in
    // more than one way. What is fixed is that a reorder inserts and removes nothing. In
    // "everything at once", e and f come in, b and d go, and a and c only swap places.
    const struct
    {
        const char *what;
        QStringList before;
        QStringList after;
        int inserted;
        int removed;
    } cases[] = {
        {"first fill", {}, {"a", "b", "c"}, 3, 0},
        {"reorder", {"a", "b", "c", "d"}, {"d", "b", "a", "c"}, 0, 0},
        {"reverse", {"a", "b", "c", "d", "e"}, {"e", "d", "c", "b", "a"}, 0, 0},
        {"removals in runs", {"a", "b", "c", "d", "e"}, {"b", "d"}, 0, 3},
        {"insertions in between", {"a", "b"}, {"n", "a", "m", "b", "z"}, 3, 0},
        {"everything at once", {"a", "b", "c", "d"}, {"e", "c", "a", "f"}, 2, 2},
        {"emptied", {"a", "b"}, {}, 0, 2},
    };
    for (const auto &entry : cases) {
        // Also replaces the rows left by the previous case. The log is created after this, so only
        // the change from before to after is counted.
        model().setItems(locals(entry.before), {});
        ASSERT_EQ(idsOf(model()), entry.before) << entry.what;
        // Persistent indexes are taken before the change. Qt moves them along with the signalled
        // moves, insertions and removals, so they show whether a row really followed its item or
        // was dropped and added again.
        std::map<QString, QPersistentModelIndex> followed;
        for (int row = 0; row < model().rowCount(); ++row)
            followed.emplace(entry.before[row], QPersistentModelIndex(model().index(row)));
        ChangeLog log(model());

        model().setItems(locals(entry.after), {});

        EXPECT_EQ(idsOf(model()), entry.after) << entry.what;
        EXPECT_EQ(log.inserted(), entry.inserted) << entry.what;
        EXPECT_EQ(log.removed(), entry.removed) << entry.what;
        EXPECT_EQ(log.resets(), 0) << entry.what;
        EXPECT_TRUE(log.changedRoles().empty()) << entry.what << ": the items' values are the same";
        for (const auto &[id, index] : followed) {
            if (entry.after.contains(id)) {
                // A kept item replaced by a removal and an insertion would leave the right ids in
                // the list but an invalid index here.
                ASSERT_TRUE(index.isValid()) << entry.what << " " << id.toStdString();
                EXPECT_EQ(index.data(RecordingListModel::RecordingIdRole).toString(), id) << entry.what;
            } else {
                EXPECT_FALSE(index.isValid()) << entry.what << " " << id.toStdString();
            }
        }
    }
}

TEST_F(RecordingListModelTest, AKeptRowReportsOnlyTheRolesThatChanged)
{
    RemoteRecording copy;
    copy.id = QStringLiteral("x");
    copy.chatId = QStringLiteral("room");
    copy.summary = QStringLiteral("We agreed.");
    // The copy is filed under its chat id "room" and has only the id "x" in common with the local
    // recording, so it must be paired by id.
    const RemoteRecordingLookup withSummary({{copy.chatId, copy}}, {});
    // The expected roles are compared as a list, so their order counts as well. A summary changes
    // two roles because the row identity ends in "-s" with a summary and "-n" without one.
    const struct
    {
        const char *what;
        RecordingSource after;
        RemoteRecordingLookup remotes;
        QList<int> roles;
    } cases[] = {
        {"the same again", RecordingSource::local(listedRecording("x")), {}, {}},
        {"a new title", RecordingSource::local(listedRecording("x", "Retro")), {}, {RecordingListModel::TitleRole}},
        {"a new length",
         RecordingSource::local(listedRecording("x", "Weekly sync", 75)),
         {},
         {RecordingListModel::DurationTextRole}},
        {"a summary from the cloud copy",
         RecordingSource::local(listedRecording("x")),
         withSummary,
         {RecordingListModel::SummaryRole, RecordingListModel::RowIdentityRole}},
    };
    for (const auto &entry : cases) {
        // Each case starts again from the same two rows without cloud copies, so a title or length
        // from the case before cannot affect the result. Row 0 never changes, which exposes a
        // change reported for the wrong row.
        model().setItems({RecordingSource::local(listedRecording("y")), RecordingSource::local(listedRecording("x"))},
                         {});
        ChangeLog log(model());

        model().setItems({RecordingSource::local(listedRecording("y")), entry.after}, entry.remotes);

        EXPECT_EQ(log.inserted() + log.removed() + log.moves() + log.resets(), 0) << entry.what;
        if (entry.roles.isEmpty()) {
            EXPECT_TRUE(log.quiet()) << entry.what;
            continue;
        }
        // Must stop the test on failure, because the next two checks read the map's first entry.
        ASSERT_EQ(log.changedRoles().size(), 1u) << entry.what;
        EXPECT_EQ(log.changedRoles().begin()->first, 1) << entry.what;
        EXPECT_EQ(log.changedRoles().begin()->second, entry.roles) << entry.what;
    }
    // Reads the rows the last case left behind, so the summary case has to stay at the end of the
    // table.
    EXPECT_EQ(value(1, RecordingListModel::SummaryRole), "We agreed.");
    EXPECT_EQ(value(1, RecordingListModel::RowIdentityRole), "x-s");
}

TEST_F(RecordingListModelTest, ACloudCopyPairingWithItsLocalFileStaysTheSameRow)
{
    RemoteRecording room;
    room.id = QStringLiteral("1700000000.0");
    room.chatId = QStringLiteral("room");
    room.chatTitle = QStringLiteral("Standup");
    room.fileName = QStringLiteral("1700000000.0.m4a");
    room.duration = 60;
    room.timestamp = store::Timestamp(1'700'000'000, 0);
    Recording file = listedRecording(room.id, QString(), 60);
    // An empty title is not the same as no title. Only with the title unset does the row take
    // "Standup" from the cloud copy, so that the title stays the same when the file arrives.
    file.chatTitle.reset();
    const RemoteRecordingLookup remotes({{room.chatId, room}}, {room});

    // The row under test is second, so a model that mixed up rows would report its change at 0
    // instead of 1.
    model().setItems({RecordingSource::local(listedRecording("older")), RecordingSource::remote(room)}, remotes);
    EXPECT_EQ(value(1, RecordingListModel::TitleRole), "Standup");
    EXPECT_EQ(value(1, RecordingListModel::IsLocalRole), false);
    const QPersistentModelIndex paired(model().index(1));
    ChangeLog log(model());

    // The file arrived on this machine: the merge lists the local recording
    // under the same id, titled by its cloud copy.
    model().setItems({RecordingSource::local(listedRecording("older")), RecordingSource::local(file)}, remotes);

    EXPECT_EQ(log.inserted() + log.removed() + log.moves() + log.resets(), 0);
    ASSERT_EQ(log.changedRoles().size(), 1u);
    // Title, duration and time are equal in both forms of the recording, so being local is the one
    // thing left to report.
    EXPECT_EQ(log.changedRoles().at(1), QList<int>{RecordingListModel::IsLocalRole});
    EXPECT_EQ(paired.row(), 1);
    EXPECT_EQ(value(1, RecordingListModel::TitleRole), "Standup");
    EXPECT_EQ(value(1, RecordingListModel::IsLocalRole), true);
    // The item behind the row has to be the local recording itself, not the cloud one with a
    // changed flag.
    EXPECT_TRUE(model().itemAt(1).asLocal());
}

TEST_F(RecordingListModelTest, RowsShowWhatARecordingRowShows)
{
    Document document;
    document.id = QStringLiteral("doc");
    document.fileName = QStringLiteral("notes.pdf");
    document.timestamp = store::Timestamp(1'700'000'000, 0);
    RemoteRecording cloudOnly;
    cloudOnly.id = QStringLiteral("cloud");
    cloudOnly.duration = 59;
    // One row of each kind: local, document and cloud only. The length 3725 is 1 * 3600 + 2 * 60 +
    // 5 and reads 1:02:05, while 59 stays under a minute and reads 0:59. A document has no length
    // and shows 0:00.
    model().setItems({RecordingSource::local(listedRecording("1700000000", "Weekly sync", 3725)),
                      RecordingSource::document(document), RecordingSource::remote(cloudOnly)},
                     {});

    const QHash<int, QByteArray> names = model().roleNames();
    EXPECT_EQ(names.value(RecordingListModel::RecordingIdRole), "recordingId");
    EXPECT_EQ(names.value(RecordingListModel::RowIdentityRole), "rowIdentity");
    EXPECT_EQ(value(0, RecordingListModel::TitleRole), "Weekly sync");
    EXPECT_EQ(value(0, RecordingListModel::DurationTextRole), "1:02:05");
    EXPECT_EQ(value(0, RecordingListModel::IsLocalRole), true);
    EXPECT_EQ(value(0, RecordingListModel::SummaryRole), "");
    EXPECT_EQ(value(0, RecordingListModel::GroupNameRole), "");
    // The "n" marks a row without a summary; it turns into "s" once there is one.
    EXPECT_EQ(value(0, RecordingListModel::RowIdentityRole), "1700000000-n");
    EXPECT_FALSE(value(0, RecordingListModel::DateTextRole).toString().isEmpty());
    EXPECT_EQ(value(0, RecordingListModel::IsDocumentRole), false);
    EXPECT_EQ(value(1, RecordingListModel::IsDocumentRole), true);
    EXPECT_EQ(value(1, RecordingListModel::IsLocalRole), false);
    EXPECT_EQ(value(1, RecordingListModel::DurationTextRole), "0:00");
    EXPECT_EQ(value(2, RecordingListModel::IsLocalRole), false);
    EXPECT_EQ(value(2, RecordingListModel::IsDocumentRole), false);
    EXPECT_EQ(value(2, RecordingListModel::DurationTextRole), "0:59");
    // The rows are 0 to 2, so index(3) is an invalid index, and data() must answer it with an
    // empty QVariant.
    EXPECT_FALSE(model().data(model().index(3), RecordingListModel::TitleRole).isValid()) << "no such row";
}

TEST_F(RecordingListModelTest, GroupSymbolFollowsTheEdition)
{
    EXPECT_EQ(model().roleNames().value(RecordingListModel::GroupSymbolRole), "groupSymbol");
    model().setItems(locals({"a"}), {});
    EXPECT_EQ(value(0, RecordingListModel::GroupSymbolRole), "folder");
    // The items are not set again after the edition changes, so the symbol must not be fixed at
    // the moment a row is filled.
    useEdition(AppInfo::Edition::Lecture);
    EXPECT_EQ(value(0, RecordingListModel::GroupSymbolRole), "books.vertical");
}

TEST_F(RecordingListModelTest, GroupIsTheFirstListedGroupWithTheItemsGroupId)
{
    // The id is optional, so that a group without one can be put in the list and must never be
    // matched.
    const auto group = [](std::optional<QString> id, const QString &name) {
        JobTask task;
        task.id = std::move(id);
        task.name = name;
        return task;
    };
    Recording recording = listedRecording(QStringLiteral("r"));
    RemoteRecording copy;
    copy.id = recording.id;
    copy.taskId = QStringLiteral("g2");
    const RemoteRecordingLookup remotes({{copy.id, copy}}, {});
    // The group without an id comes first and "g1" appears twice, so a wrong match or a search
    // that takes the last hit would give another name.
    const QList<JobTask> tasks = {group(std::nullopt, QStringLiteral("No id")), group(QStringLiteral("g1"), "First"),
                                  group(QStringLiteral("g2"), "Second"), group(QStringLiteral("g1"), "Duplicate")};

    // Without an own group id the cloud copy's names the group.
    EXPECT_EQ(RecordingListModel::groupName(RecordingSource::local(recording), remotes, tasks),
              QStringLiteral("Second"));
    // Now the recording has its own id, and it wins over the copy's "g2". Of the two groups with
    // "g1", the earlier one is taken.
    recording.taskId = QStringLiteral("g1");
    EXPECT_EQ(RecordingListModel::groupName(RecordingSource::local(recording), remotes, tasks),
              QStringLiteral("First"));
    // An own id naming no group wins over the copy's existing one.
    recording.taskId = QStringLiteral("gone");
    EXPECT_EQ(RecordingListModel::groupName(RecordingSource::local(recording), remotes, tasks), std::nullopt);
    // Neither the recording nor a copy has a group id here. A plain comparison of two unset ids
    // would wrongly find the group "No id".
    EXPECT_EQ(RecordingListModel::groupName(RecordingSource::local(listedRecording("x")), {}, tasks), std::nullopt);
}

TEST_F(RecordingListModelTest, ASummaryFetchedForARowUpdatesThatRowOnly)
{
    // The order matters: the account must exist before its user can be fetched and the session
    // handed to the model, and the room written below needs the signed-in user's uid among its
    // participants.
    installAccessRules(services().store());
    test::runTask(services().auth().createAccount(QStringLiteral("ada@example.org"), QStringLiteral("secret1"),
                                                  QStringLiteral("Ada"), QString()));
    test::runTask(services().users().fetchUser());
    model().setSession(services().sessions().session());
    const QString uid = services().authClient().currentUser()->uid;
    test::runTask(services().store().setDocument(QStringLiteral("chatrooms/room-b"),
                                                 {{QStringLiteral("participantIds"), store::Array{store::Value(uid)}},
                                                  {QStringLiteral("recordingId"), QStringLiteral("b")},
                                                  {QStringLiteral("summary"), QStringLiteral("The budget holds.")}}));
    // Only "b" matches the room's recordingId, so of the three rows only row 1 can get a summary.
    model().setItems(locals({"a", "b", "c"}), {});
    ChangeLog log(model());

    model().fetchSummary(1);
    // The summary does not have to be there when fetchSummary() returns, so the test runs the
    // event loop until the row shows it.
    ASSERT_TRUE(
        test::processEventsUntil([&] { return !value(1, RecordingListModel::SummaryRole).toString().isEmpty(); }));

    EXPECT_EQ(value(1, RecordingListModel::SummaryRole), "The budget holds.");
    ASSERT_EQ(log.changedRoles().size(), 1u);
    // The identity changes along with the summary, from "b-n" to "b-s", and both are reported for
    // row 1 alone.
    EXPECT_EQ(log.changedRoles().at(1),
              QList<int>({RecordingListModel::SummaryRole, RecordingListModel::RowIdentityRole}));
    model().fetchSummary(7); // no such row: nothing to fetch

    // Every list of that session reads the same store.
    RecordingListModel other;
    other.setSession(services().sessions().session());
    other.setItems(locals({"b"}), {});
    // This second list never calls fetchSummary(), so the text can only come from what the first
    // list's fetch left in the shared session.
    EXPECT_EQ(other.data(other.index(0), RecordingListModel::SummaryRole), "The budget holds.");
    EXPECT_EQ(other.data(other.index(0), RecordingListModel::RowIdentityRole), "b-s");
}

TEST_F(RecordingListModelTest, TheListFollowsTheRecordingsStoreWithoutResets)
{
    auto script = std::make_shared<test::RecorderScript>();
    RecordingManager manager(services().notifications(), test::ScriptedAudioRecorder::factory(script));
    // The manager is set before any file exists, so the rows that appear later come from following
    // the store and not from the first fill.
    model().setManager(&manager);
    EXPECT_EQ(model().rowCount(), 0);
    ChangeLog log(model());

    test::writeSineWav(manager.recordingsFolder() + QStringLiteral("/first.m4a"), 8000, 1, 0.5);
    test::runTask(manager.refreshRecordings(false, true));
    // A file's id is its name without the extension: first.m4a is listed as "first".
    EXPECT_EQ(idsOf(model()), QStringList({"first"}));
    test::writeSineWav(manager.recordingsFolder() + QStringLiteral("/second.m4a"), 8000, 1, 0.5);
    test::runTask(manager.refreshRecordings(false, true));
    manager.mergeRecordings(); // a merge that changes nothing

    // Checks only the number of rows, since the order of the two new files is not what this test
    // is about.
    EXPECT_EQ(idsOf(model()).size(), 2);
    // Two in total means the second refresh added only the new file. Filling the list again would
    // count three insertions along with a removal or a reset.
    EXPECT_EQ(log.inserted(), 2);
    EXPECT_EQ(log.removed() + log.resets(), 0);

    // The manager is a local variable and is destroyed before the fixture's model, so the model
    // stops following it here. Doing so also empties the list.
    model().setManager(nullptr);
    EXPECT_EQ(model().rowCount(), 0);
    // The old manager still has two recordings, so a connection left behind would bring rows back.
    manager.mergeRecordings();
    EXPECT_EQ(model().rowCount(), 0) << "a store no longer followed changes nothing";
}
