// The signed-in account's session: made when an account's profile loads,
// ended at sign-out, and nothing of one account left for the next.

#include "RecordingRoomsTest.h"

#include "models/ActionItem.h"
#include "models/JobTask.h"
#include "services/AccountSession.h"
#include "services/ActionItemService.h"
#include "services/AuthService.h"
#include "services/CloudRecordings.h"
#include "services/RecordingManager.h"
#include "services/SessionManager.h"
#include "services/SummaryStore.h"
#include "services/TaskManager.h"
#include "services/UserService.h"

#include "fakes/ScriptedAudioRecorder.h"

#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <chrono>
#include <functional>

using namespace quorvel;
using namespace quorvel::test;

namespace {

const QString recordingId = QStringLiteral("1700000000");

// Carries the same id as the recordingId of room c1, which is how the summary stored in that room
// is found for a recording that exists only locally here.
RecordingSource localItem()
{
    Recording recording;
    recording.id = recordingId;
    recording.fileName = recordingId + QStringLiteral(".m4a");
    return RecordingSource::local(recording);
}

ActionItem itemOf(const QString &holder)
{
    ActionItem item;
    item.id = QStringLiteral("i1");
    item.chatId = QStringLiteral("c1");
    item.text = QStringLiteral("Send the minutes");
    item.createdAt = item.updatedAt = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    item.sharedWith = {holder};
    return item;
}

class SessionManagerTest : public RecordingRoomsTest
{
protected:
    // Looked up anew on each call, because the result changes under the test: null while nobody is
    // signed in, another object after an account switch. Keep a QPointer, not a raw pointer,
    // across a sign-out.
    AccountSession *session() { return services().sessions().session(); }

    // Everything Ann's session keeps: a group, an action item (also in the
    // cache on disk), a recording of her chat rooms in the library and a
    // library summary.
    void fillAnnsSession(const QString &ann)
    {
        JobTask group;
        group.name = QStringLiteral("Ann's project");
        runTask(session()->taskManager()->addTask(group));
        runTask(ActionItemService::saveActionItems(services().store(), services().authClient(), {itemOf(ann)}));
        put(QStringLiteral("chatrooms/c1"),
            {{QStringLiteral("participantIds"), store::Array{store::Value(ann)}},
             {QStringLiteral("recordingId"), recordingId},
             {QStringLiteral("summary"), QStringLiteral("Ann's summary")}});
        // The room has to be stored before this fetch, which takes its text from there. The result
        // is kept under the recording's id, as the last check of this method shows.
        runTask(session()->summaryStore()->fetchSummary(localItem(), {}));
        putRecordingRoom(ann, QStringLiteral("c3"), QStringLiteral("1700000003"), 1'700'000'003);
        // The three lists fill through the event loop, so they are awaited together. Exactly one
        // recording source is expected although c1 and c3 both carry a recordingId; c1 is written
        // without the type and createdAt that putRecordingRoom adds.
        ASSERT_TRUE(processEventsUntil([&] {
            return session()->taskManager()->tasks().size() == 1
                && session()->actionItemService()->actionItems().size() == 1
                && services().recordings().recordingSources().size() == 1;
        }));
        ASSERT_EQ(session()->summaryStore()->summaries().value(recordingId), QStringLiteral("Ann's summary"));
    }
};

TEST_F(SessionManagerTest, ASessionLivesFromTheProfileLoadUntilSignOut)
{
    EXPECT_EQ(session(), nullptr);
    const QString ann = createAccount(QStringLiteral("Ann"));
    ASSERT_NE(session(), nullptr);
    EXPECT_EQ(session()->uid(), ann);
    EXPECT_EQ(session()->userName(), QStringLiteral("Ann"));

    // A reloaded profile of the same account keeps the session.
    QPointer<AccountSession> first = session();
    // A copy of the loaded profile in which only the name differs, so the uid still matches the
    // running session.
    User renamed = session()->profile();
    renamed.fullName = QStringLiteral("Ann B.");
    services().users().setCurrentUser(renamed);
    EXPECT_EQ(session(), first.data());
    EXPECT_EQ(session()->userName(), QStringLiteral("Ann B."));

    // `first` turns null only when the object is destroyed, so the checks below tell a deleted
    // session from one that is merely no longer handed out.
    services().auth().signOut();
    EXPECT_EQ(session(), nullptr);
    EXPECT_TRUE(first.isNull());
}

TEST_F(SessionManagerTest, AfterSigningOutAndInAsSomeoneElseNothingOfTheFirstAccountIsLeft)
{
    RecordingManager &recordings = services().recordings();
    const QString ann = createAccount(QStringLiteral("Ann"));
    fillAnnsSession(ann);
    // These must be taken while Ann's session is alive. Each one clears itself when its service is
    // deleted, which makes it readable after the sign-out, when a raw pointer would dangle.
    QPointer<CloudRecordings> annsRecordings = session()->cloudRecordings();
    QPointer<TaskManager> annsGroups = session()->taskManager();
    QPointer<ActionItemService> annsItems = session()->actionItemService();
    QPointer<SummaryStore> annsSummaries = session()->summaryStore();
    // A summary fetch of Ann's still on its way when she signs out.
    put(QStringLiteral("chatrooms/c2"),
        {{QStringLiteral("participantIds"), store::Array{store::Value(ann)}},
         {QStringLiteral("recordingId"), QStringLiteral("1700000001")},
         {QStringLiteral("summary"), QStringLiteral("Late")}});
    Recording late;
    late.id = QStringLiteral("1700000001");
    // Started but not awaited, so that the sign-out below falls between the request and its
    // answer. Room c2 is already stored, so the fetch has a summary to bring back.
    StartedTask<void> fetching(session()->summaryStore()->fetchSummary(RecordingSource::local(late), {}));

    services().auth().signOut();
    // No events are processed since signOut(), so the services have to be gone and the library
    // emptied by the time that call returns.
    EXPECT_TRUE(annsGroups.isNull() && annsItems.isNull() && annsSummaries.isNull() && annsRecordings.isNull());
    EXPECT_TRUE(recordings.remoteRecordings().isEmpty());
    EXPECT_TRUE(recordings.recordingSources().isEmpty());
    // Lets the late fetch run to its end after its SummaryStore has been destroyed. It has to
    // finish without an error, and its text must not turn up in Bob's summaries below.
    fetching.result();

    createAccount(QStringLiteral("Bob"));
    ASSERT_NE(session(), nullptr);
    // Bob's lists start empty, also from the action items' cache on disk,
    // and stay empty once his own live queries have answered.
    EXPECT_TRUE(session()->actionItemService()->actionItems().isEmpty());
    // The predicate never holds, so this runs the event loop until the limit of 20 is used up and
    // gives Bob's queries time to answer. The result is ignored because a timeout is what is
    // wanted.
    processEventsUntil([] { return false; }, 20);
    EXPECT_TRUE(session()->taskManager()->tasks().isEmpty());
    EXPECT_TRUE(session()->taskManager()->terms().isEmpty());
    EXPECT_TRUE(session()->actionItemService()->actionItems().isEmpty());
    EXPECT_TRUE(session()->summaryStore()->summaries().isEmpty());
    EXPECT_TRUE(session()->cloudRecordings()->remoteRecordings().isEmpty());
    EXPECT_TRUE(recordings.recordingSources().isEmpty());
}

// A recording captured by the microphone belongs to whoever started it.
class SessionRecordingTest : public SessionManagerTest
{
protected:
    // Gives the services a scripted recorder in place of a microphone. The factory gets the same
    // script object the test keeps, so the test can read the file paths and the recording state
    // from it.
    std::unique_ptr<AccountServices> makeServices() override
    {
        return std::make_unique<AccountServices>(ScriptedAudioRecorder::factory(m_script));
    }

    std::shared_ptr<RecorderScript> m_script = std::make_shared<RecorderScript>();
};

TEST_F(SessionRecordingTest, SignOutAndAccountSwitchStopAndSaveTheRecordingFirst)
{
    RecordingManager &recordings = services().recordings();
    // Asks for the session manager before any account exists; otherwise the first request for it
    // would come from session(), after createAccount().
    services().sessions();
    const struct
    {
        const char *how;
        const char *owner;
        std::function<void()> endAccount;
    } cases[] = {
        {"signing out", "Ann", [&] { services().auth().signOut(); }},
        {"another account signing in", "Cleo", [&] { createAccount(QStringLiteral("Bob")); }},
    };
    for (const auto &c : cases) {
        const QString owner = createAccount(QString::fromLatin1(c.owner));
        ASSERT_EQ(session()->uid(), owner);
        clock().advance(std::chrono::seconds(10));
        recordings.startRecording();
        ASSERT_TRUE(recordings.isRecording()) << c.how;
        // Read before the account ends, to recognise the saved file later. The script is shared by
        // both rounds, so the last path is the one of this round.
        const QString fileName = QFileInfo(m_script->filePaths.last()).fileName();

        c.endAccount();

        // After a sign-out there is no session and the empty uid stands in; after the switch the
        // uid is Bob's. Both differ from the owner's.
        EXPECT_NE(session() ? session()->uid() : QString(), owner) << c.how;
        EXPECT_FALSE(recordings.isRecording()) << c.how;
        EXPECT_FALSE(m_script->recording) << c.how << ": the microphone is free before the next account";
        // Stopping is checked at once above, while saving may need the event loop and is therefore
        // awaited.
        EXPECT_TRUE(processEventsUntil([&] {
            return std::any_of(recordings.recordings().cbegin(), recordings.recordings().cend(),
                               [&](const Recording &saved) { return saved.fileName == fileName; });
        })) << c.how
            << ": the recording is saved";
        // Signs Bob out after the second round; after the first round nobody is signed in any
        // more.
        services().auth().signOut();
    }
}

} // namespace
