// Sharing a recording between two accounts of one store, through the view
// models: Ann ticks her contact Bob in the recording window's share sheet,
// or picks him in a library row's "Share with…"; Bob then finds the
// recording in his library with its transcript, summary, chat and action
// items. The store's access rules decide every write.

#include "app/RecordingWindowFixture.h"
#include "app/library/LibraryViewModel.h"
#include "app/recording/RecordingDetailsPanelModel.h"
#include "app/sharing/ShareRecordingViewModel.h"
#include "app/sharing/ShareWithMenuModel.h"

#include "models/ActionItem.h"
#include "models/StorePaths.h"
#include "platform/store/DocumentStore.h"
#include "services/ActionItemService.h"
#include "services/AuthService.h"
#include "services/ChatServiceError.h"
#include "services/ContactService.h"
#include "services/EmailDirectory.h"
#include "services/SessionManager.h"
#include "services/StoreAccessRules.h"
#include "support/RulesSetAside.h"
#include "support/RunTask.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <algorithm>

using namespace quorvel;

namespace {

// Plays both sides of a share in one process by signing accounts in and out of a single store. The
// usual path is annAndBobAreContacts, then annRecords, then openWindow and openSheet, after which
// the test ticks Bob and shares. The fixture keeps the uids, the room's id and the open window
// between these steps, and m_session and m_uid belong to whoever entered last. Results arrive
// through the event loop, so nearly every step is followed by a wait for the state that the next
// one needs.
const QString sharedRecordingId = QStringLiteral("standup");

class ShareRecordingTest : public test::RecordingWindowFixture
{
protected:
    void SetUp() override
    {
        RecordingWindowFixture::SetUp();
        // Installed once the base fixture is set up and before an account exists, so that the
        // writes preparing a test are judged by the rules as well.
        installAccessRules(store());
    }

    void TearDown() override
    {
        // Background work ends before the window's box is released, and both happen before the
        // base fixture is taken down.
        QThreadPool::globalInstance()->waitForDone();
        m_box.reset();
        letWaitsEnd();
        RecordingWindowFixture::TearDown();
    }

    store::DocumentStore &store() { return services().store(); }

    static QString emailOf(const QString &name) { return name.toLower() + QStringLiteral("@example.org"); }

    // Signs `name` up (or in, when `signingIn`) and waits for the session.
    QString enter(const QString &name, bool signingIn = false)
    {
        if (signingIn)
            test::runTask(services().auth().signIn(emailOf(name), QStringLiteral("secret1")));
        else
            test::runTask(services().auth().createAccount(emailOf(name), QStringLiteral("secret1"), name, QString()));
        // The name is compared as well, so a session of the account before cannot end the wait too
        // early.
        EXPECT_TRUE(test::processEventsUntil(
            [&] { return services().sessions().session() && services().sessions().session()->userName() == name; }));
        m_session = services().sessions().session();
        // A failed EXPECT does not stop the helper, so a missing session gives an empty uid here.
        m_uid = m_session ? m_session->uid() : QString();
        return m_uid;
    }

    void leave()
    {
        // The box was given the session, so it is released before signing out ends that session.
        m_box.reset();
        services().auth().signOut();
        EXPECT_TRUE(test::processEventsUntil([&] { return services().sessions().session() == nullptr; }));
    }

    // Ann and Bob become contacts as the application makes them: Ann asks
    // Bob by his address, Bob accepts; Ann is signed in.
    void annAndBobAreContacts()
    {
        ann = enter("Ann");
        leave();
        bob = enter("Bob");
        // Ann can ask Bob by address only once his entry is in the directory. His account is
        // therefore made first, and he stays signed in until the entry can be read.
        const QString bobsEntry = StorePaths::emailDirectoryEntry(EmailDirectory::key(emailOf("Bob")));
        ASSERT_TRUE(test::processEventsUntil([&] { return test::runTask(store().getDocument(bobsEntry)).exists(); }))
            << "Bob's session publishes his address";
        leave();
        // The returned uid is not needed, as signing in again reaches the account whose uid was
        // kept above.
        enter("Ann", true);
        test::runTask(m_session->contactService()->sendRequest(emailOf("Bob")));
        ASSERT_EQ(m_session->contactService()->message(), "Request sent to bob@example.org.");
        leave();
        enter("Bob", true);
        ContactService *bobsContacts = m_session->contactService();
        bobsContacts->startListening();
        // Requests arrive through the listener, so constFirst() below may be called only after
        // this wait has seen one.
        ASSERT_TRUE(test::processEventsUntil([&] { return !bobsContacts->requests().isEmpty(); }));
        test::runTask(bobsContacts->respond(bobsContacts->requests().constFirst(), true));
        // An empty message means that accepting went through; otherwise the text is printed with
        // the failure.
        ASSERT_TRUE(bobsContacts->message().isEmpty()) << bobsContacts->message().toStdString();
        leave();
        enter("Ann", true);
    }

    // Ann's recording with its room, transcript, summary and an action item;
    // its audio on this computer, or only on another of hers.
    void annRecords(bool onThisComputer = true)
    {
        // Without this call only the room in the store stands for the recording, which makes it a
        // cloud item in the library.
        if (onThisComputer)
            addRecording(sharedRecordingId);
        chatId = addRoom(sharedRecordingId, QStringLiteral("Standup"), QStringLiteral("We agreed to ship on Friday."));
        addMessage(chatId, "t1", QStringLiteral("Let's ship on Friday."), AnalysisType::transcription);
        ActionItem item;
        item.id = QStringLiteral("i1");
        item.recordingId = sharedRecordingId;
        item.chatId = chatId;
        item.text = QStringLiteral("Ship the release");
        item.createdAt = item.updatedAt = clock().nowDateTime();
        item.createdBy = ann;
        // The item starts with Ann alone, so Bob's uid in the list later shows that the share
        // reached the action items and not only the room.
        item.sharedWith = {ann};
        test::runTask(store().setDocument(StorePaths::actionItem(ann, item.id), item.encode()));
    }

    // The library lists the recording (a cloud item is listed once the
    // account's rooms are read).
    bool listed()
    {
        return test::processEventsUntil([&] {
            const QList<RecordingSource> &items = manager().recordingSources();
            return std::any_of(items.begin(), items.end(),
                               [](const RecordingSource &item) { return item.id() == sharedRecordingId; });
        });
    }

    // The recording window of the recording, its room bound.
    RecordingDetailBox &openWindow()
    {
        EXPECT_TRUE(listed());
        // Replaces the box of an earlier call. The returned reference holds until the next
        // openWindow(), leave() or the end of the test.
        m_box = std::make_unique<RecordingDetailBox>();
        m_box->setServices(&services());
        m_box->setManager(&manager());
        m_box->setSession(m_session);
        m_box->setSourceId(sharedRecordingId);
        appear(*m_box);
        return *m_box;
    }

    // The sheet as it opens, its contacts read.
    void openSheet(ShareRecordingViewModel &sheet)
    {
        // openWindow() has to run first, because the sheet takes its recording from the box.
        sheet.setBox(m_box.get());
        sheet.open();
        ASSERT_TRUE(test::processEventsUntil([&] { return !sheet.contacts()->isLoading(); }));
    }

    // Uids, empty until enter() has run for that account. annRecords() writes under this one, so
    // Ann must have entered before it.
    QString ann;
    QString bob;
    QString chatId;
    std::unique_ptr<RecordingDetailBox> m_box;
};

TEST_F(ShareRecordingTest, AnnSharesFromTheSheetAndBobFindsTheRecordingWithItsChatAndActionItems)
{
    annAndBobAreContacts();
    // Recorded on another computer of Ann's: this one's folder (which Bob's
    // account would list too) stays empty.
    annRecords(false);
    openWindow();
    RecordingDetailsPanelModel details;
    details.setBox(m_box.get());
    EXPECT_EQ(details.sharedWithText(), "");

    ShareRecordingViewModel sheet;
    QAbstractItemModelTester tester(sheet.contacts(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    openSheet(sheet);
    ASSERT_EQ(sheet.contacts()->count(), 1);
    EXPECT_EQ(sheet.contacts()->contactRows()[0].fullName, "Bob");
    EXPECT_EQ(sheet.contacts()->contactRows()[0].email, "bob@example.org");
    EXPECT_FALSE(sheet.canShare()) << "nobody ticked";
    sheet.toggleSelection(bob);
    ASSERT_TRUE(sheet.canShare());

    // The spy is set up before share(), so the signal cannot be missed however soon it comes.
    QSignalSpy shared(&sheet, &ShareRecordingViewModel::shared);
    sheet.share();
    // Checked without running the event loop: share() has to change the phase before it returns,
    // or a second click could start another share.
    EXPECT_EQ(sheet.phase(), ShareRecordingViewModel::Phase::Sharing);
    EXPECT_FALSE(sheet.canShare()) << "one share at a time";
    ASSERT_TRUE(test::processEventsUntil([&] { return !shared.isEmpty(); })) << sheet.failureMessage().toStdString();
    EXPECT_EQ(sheet.phase(), ShareRecordingViewModel::Phase::Choosing);
    deliver();
    EXPECT_EQ(details.sharedWithText(), "Bob") << "the card follows the room";

    leave();
    enter("Bob", true);
    ASSERT_TRUE(listed()) << "the recording is in Bob's library";
    // Read right after the loop, before events run again and the manager's list can change.
    const RemoteRecording *remote = nullptr;
    for (const RecordingSource &item : manager().recordingSources()) {
        if (item.id() == sharedRecordingId)
            remote = item.asRemote();
    }
    ASSERT_TRUE(remote);
    EXPECT_EQ(remote->summary, "We agreed to ship on Friday.");

    // Bob's window reads the chat: the transcript is his copy.
    openWindow();
    ASSERT_TRUE(m_box->work());
    EXPECT_EQ(m_box->currentTranscript().value_or(QString()), "Let's ship on Friday.");
    // The action items come by a listener of their own, so seeing the recording in the library
    // does not mean they are there yet.
    ASSERT_TRUE(test::processEventsUntil([&] { return !m_session->actionItemService()->actionItems().isEmpty(); }));
    const ActionItem &item = m_session->actionItemService()->actionItems().constFirst();
    EXPECT_EQ(item.text, "Ship the release");
    EXPECT_EQ(item.sharedWith, (QStringList{ann, bob}));
}

// Why the store refuses Ann's share once the sheet lists Bob: her room no
// longer names her, or Bob is no longer among her contacts (removed on
// another computer of hers), and only a contact of hers joins her room.
enum class Refusal { RoomWithoutAnn, BobNoLongerAContact };

// The name becomes the end of the test's name, so it must be unique and made of letters, digits or
// underscores.
struct RefusalCase
{
    const char *name;
    Refusal refusal;
};

class RefusedShareTest : public ShareRecordingTest, public ::testing::WithParamInterface<RefusalCase>
{
protected:
    // Call it with Ann signed in and the sheet's contacts already read, or Bob could not be ticked
    // at all. Deleting the contact runs under the rules as Ann's own write, while the room is
    // rewritten with the rules set aside. That leaves "carl" as its only participant.
    void makeTheStoreRefuse(Refusal refusal)
    {
        if (refusal == Refusal::BobNoLongerAContact) {
            test::runTask(store().deleteDocument(StorePaths::contact(ann, bob)));
            return;
        }
        test::withRulesSetAside(store(), [&] {
            test::runTask(
                store().updateDocument(StorePaths::chatRoom(chatId), {{"participantIds", store::Array{"carl"}}}));
        });
    }
};

INSTANTIATE_TEST_SUITE_P(Refusals, RefusedShareTest,
                         ::testing::Values(RefusalCase{"RoomWithoutAnn", Refusal::RoomWithoutAnn},
                                           RefusalCase{"BobNoLongerAContact", Refusal::BobNoLongerAContact}),
                         [](const ::testing::TestParamInfo<RefusalCase> &info) { return info.param.name; });

TEST_P(RefusedShareTest, AFailedShareSaysWhyAndKeepsTheSheetAndItsTicksToTryAgain)
{
    annAndBobAreContacts();
    annRecords();
    openWindow();
    ShareRecordingViewModel sheet;
    openSheet(sheet);
    sheet.toggleSelection(bob);
    makeTheStoreRefuse(GetParam().refusal);

    QSignalSpy shared(&sheet, &ShareRecordingViewModel::shared);
    sheet.share();
    // Waits for the end of Sharing and not for Failed, so a share that wrongly succeeds shows its
    // phase on the next line at once instead of running out the wait.
    ASSERT_TRUE(test::processEventsUntil([&] { return sheet.phase() != ShareRecordingViewModel::Phase::Sharing; }));
    EXPECT_EQ(sheet.phase(), ShareRecordingViewModel::Phase::Failed);
    EXPECT_FALSE(sheet.failureMessage().isEmpty()) << "the store's refusal";
    EXPECT_TRUE(shared.isEmpty()) << "the sheet stays open";
    EXPECT_EQ(sheet.contacts()->selectedUids(), QStringList{bob});
    EXPECT_TRUE(sheet.canShare()) << "it can be tried again";

    // Opening clears both the failed phase and Bob's tick, which the failure itself had kept.
    sheet.open();
    EXPECT_EQ(sheet.phase(), ShareRecordingViewModel::Phase::Choosing) << "opened again, it starts afresh";
    EXPECT_FALSE(sheet.contacts()->hasSelection());
}

TEST_F(ShareRecordingTest, WithoutContactsOrAChatNothingCanBeShared)
{
    ann = enter("Ann");
    annRecords();
    ShareRecordingViewModel sheet;
    // No box has been set yet, and a sheet without one must report no chat instead of failing.
    EXPECT_FALSE(sheet.hasChat());
    openWindow();
    openSheet(sheet);
    EXPECT_TRUE(sheet.hasChat());
    EXPECT_EQ(sheet.contacts()->count(), 0);
    // The uid is in no row, so the tick is ignored and there is still nobody to share with.
    sheet.toggleSelection(QStringLiteral("someone"));
    EXPECT_FALSE(sheet.canShare());
    // Called although canShare() is false: it must return without entering Sharing, which the next
    // line checks before any event runs.
    sheet.share();
    EXPECT_EQ(sheet.phase(), ShareRecordingViewModel::Phase::Choosing);
}

TEST_F(ShareRecordingTest, ALibraryRowSharesACloudItemWithOneContactAndSaysWhenItCannot)
{
    annAndBobAreContacts();
    annRecords(false);
    // Has a file but no room, the opposite of the shared recording, which here has a room but no
    // file.
    addRecording(QStringLiteral("local-only"));
    LibraryViewModel library;
    library.setServices(&services());
    library.setManager(&manager());
    library.setSession(m_session);
    ShareWithMenuModel menu;
    menu.setLibrary(&library);
    ASSERT_TRUE(test::processEventsUntil([&] { return menu.contacts()->count() == 1; }));
    EXPECT_EQ(menu.contacts()->contactRows()[0].uid, bob);
    ASSERT_TRUE(test::processEventsUntil([&] { return menu.canShare(sharedRecordingId); }))
        << "a cloud item has its chat";
    EXPECT_FALSE(menu.canShare(QStringLiteral("local-only"))) << "a recording only on this computer has none";
    EXPECT_FALSE(menu.canShare(QStringLiteral("unknown")));

    // Calls share() past the canShare() check, to see that the menu model itself reports the
    // missing chat.
    menu.share(QStringLiteral("local-only"), bob);
    ASSERT_TRUE(test::processEventsUntil([&] { return !menu.failureMessage().isEmpty(); }));
    EXPECT_EQ(menu.failureMessage(), ChatServiceError::noChat().description());
    // Clears the message, so that the empty one expected at the end speaks for the second share
    // alone.
    menu.dismissFailure();

    menu.share(sharedRecordingId, bob);
    // One share adds one participant, so three ids show that Bob has joined a room that had two
    // before.
    ASSERT_TRUE(test::processEventsUntil([&] {
        const store::DocumentSnapshot room = test::runTask(store().getDocument(StorePaths::chatRoom(chatId)));
        return room.data().at("participantIds").toArray().size() == 3;
    }));
    // Bob's copy of the action item, read past the rules (Ann cannot).
    store().setAccessRules(nullptr);
    // The copy gets a wait of its own, since it may be written after the room. The rules stay off
    // from here on, so a step that depends on them has to come earlier.
    EXPECT_TRUE(test::processEventsUntil([&] {
        return test::runTask(store().getDocument(StorePaths::actionItem(bob, QStringLiteral("i1")))).exists();
    })) << "the action items follow";
    EXPECT_TRUE(menu.failureMessage().isEmpty());
}

} // namespace
