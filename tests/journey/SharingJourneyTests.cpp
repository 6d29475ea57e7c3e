// Two people of one store become contacts and share a study document,
// through the real application's window for the first: Charles already has
// an account; Ada signs up, asks him from the Contacts panel by his address
// typed in other capitals, and sees him among her contacts once he accepts
// (Charles acts from his own connection to the store, as from his own
// computer). Ada imports her notes, opens them and shares them with Charles
// from the window's "Share with contacts…" sheet; Charles's library then
// lists them. The store's access rules judge every write of both.

#include "JourneyFixture.h"

#include "fakes/ChatStreams.h"
#include "models/User.h"
#include "platform/store/DocumentStore.h"
#include "services/AccountSession.h"
#include "services/AuthService.h"
#include "services/CloudRecordings.h"
#include "services/ContactService.h"
#include "services/EmailDirectory.h"
#include "services/RecordingManager.h"
#include "services/SessionManager.h"
#include "services/StoreAccessRules.h"
#include "support/DocumentFixtures.h"

#include <QAbstractItemModel>
#include <QDir>
#include <QTest>

#include <algorithm>

using namespace quorvel;
using namespace quorvel::test;

class SharingJourneyTest : public JourneyFixture
{
protected:
    // Charles signs up on the same store through the application's
    // accounts, before Ada: his profile and his entry in the address
    // directory are stored; then he signs out. Returns his profile.
    User charlesHasAnAccount()
    {
        runTask(services().auth().createAccount(QStringLiteral("charles.babbage@example.org"),
                                                QStringLiteral("difference1822"), QStringLiteral("Charles Babbage"),
                                                QString()));
        EXPECT_TRUE(processEventsUntil([&] { return services().sessions().session() != nullptr; }));
        const User charles = services().sessions().session()->profile();
        EXPECT_TRUE(processEventsUntil([&] {
            return runTask(EmailDirectory::findUid(services().store(), charles.email)).has_value();
        })) << "his address is published";
        services().auth().signOut();
        EXPECT_TRUE(processEventsUntil([&] { return services().sessions().session() == nullptr; }));
        return charles;
    }

    // Whether `session`'s library (its rooms, as its store lets it read
    // them) lists the item `recordingId`.
    static bool listsItem(AccountSession &session, const QString &recordingId)
    {
        runTask(session.cloudRecordings()->fetchRemoteRecordings(false));
        const QList<RemoteRecording> &items = session.cloudRecordings()->remoteRecordings();
        return std::any_of(items.begin(), items.end(),
                           [&](const RemoteRecording &item) { return item.id == recordingId; });
    }
};

TEST_F(SharingJourneyTest, AdaAsksCharlesByAddressAndSharesHerNotesWithHimOnceHeAccepts)
{
    const User charles = charlesHasAnAccount();
    ASSERT_TRUE(charles.uid.has_value());
    ASSERT_NO_FATAL_FAILURE(
        signUp(QStringLiteral("Ada Lovelace"), QStringLiteral("ada@example.org"), QStringLiteral("engine1843")));

    // Charles at his own computer: his own connection to the store, signed in as him.
    store::DocumentStore charlesStore(services().store().databasePath());
    installAccessRules(charlesStore);
    charlesStore.setSignedInUid(charles.uid);
    AccountSession charlesSession(charles, services().recordings(), charlesStore);
    ContactService &charlesContacts = *charlesSession.contactService();
    charlesContacts.startListening();

    // Ada asks him from the Contacts panel, his address in other capitals.
    click(waitForItem("contactsRow"));
    ASSERT_TRUE(waitForItem("contactsPanel")) << "the sidebar entry shows the contacts panel";
    ASSERT_NO_FATAL_FAILURE(typeInto("contactEmailField", QStringLiteral("Charles.BABBAGE@Example.org")));
    click(waitForItem("sendRequestButton"));
    EXPECT_TRUE(advanceUntil([&] { return isShowing(QStringLiteral("Request sent to charles.babbage@example.org.")); }))
        << "the outcome shows under the field";

    // Charles sees the request arrive and accepts it.
    ASSERT_TRUE(processEventsUntil([&] { return !charlesContacts.requests().isEmpty(); })) << "the request arrives";
    EXPECT_EQ(charlesContacts.requests().constFirst().fromName, QStringLiteral("Ada Lovelace"));
    runTask(charlesContacts.respond(charlesContacts.requests().constFirst(), true));
    EXPECT_EQ(charlesContacts.message(), QString());
    EXPECT_TRUE(processEventsUntil([&] { return isShowing(QStringLiteral("Contacts (1)")); }))
        << "Ada's panel lists him without being asked to";
    EXPECT_TRUE(isShowing(QStringLiteral("Charles Babbage")));

    // Ada's notes, imported and opened.
    const QString folder = QDir::home().filePath(QStringLiteral("Notes"));
    ASSERT_TRUE(QDir().mkpath(folder));
    writeFileBytes(folder + QStringLiteral("/Sketch of the engine.txt"),
                   QByteArrayLiteral("The engine weaves algebraic patterns as the loom weaves flowers."));
    click(waitForItem("allRecordingsRow"));
    ASSERT_NO_FATAL_FAILURE(importThroughDialog(folder, {QStringLiteral("Sketch of the engine.txt")}));
    QQuickItem *list = recordingList();
    ASSERT_TRUE(list);
    QAbstractItemModel *rows = rowsOf(list);
    ASSERT_TRUE(advanceUntil([&] { return rows->rowCount() == 1; }));
    const QString notes = idOfTitle(rows, QStringLiteral("Sketch of the engine"));
    ASSERT_FALSE(notes.isEmpty()) << "the notes are listed under their file name";
    EXPECT_FALSE(listsItem(charlesSession, notes)) << "not his before the share";
    m_server.enqueue(chatStream(QStringLiteral("The engine compared with a loom.")));
    ASSERT_NO_FATAL_FAILURE(openRow(list, notes, true));
    click(waitForItem("tab0"));
    QQuickItem *sharedWith = waitForItem("sharedWith");
    ASSERT_TRUE(sharedWith) << "the Summary tab's \"Shared with\" card";
    EXPECT_EQ(sharedWith->property("text").toString(), QStringLiteral("Not shared"));

    // "Share with contacts…" from the window's menu; Charles ticked; Share.
    click(waitForItem("moreButton"));
    QQuickItem *shareItem = waitForItem("shareWithContactsItem");
    ASSERT_TRUE(shareItem);
    ASSERT_TRUE(advanceUntil([&] { return shareItem->isEnabled(); })) << "the notes have their chat";
    click(shareItem);
    QQuickItem *contactRow = waitForItem("shareContactRow");
    ASSERT_TRUE(contactRow) << "the share sheet lists Ada's contact";
    click(contactRow);
    QQuickItem *share = waitForItem("shareSheetButton");
    ASSERT_TRUE(share);
    ASSERT_TRUE(processEventsUntil([&] { return share->isEnabled(); })) << "ticking him allows the share";
    click(share);
    EXPECT_TRUE(advanceUntil([&] { return !share->isVisible(); })) << "a stored share closes the sheet";
    EXPECT_FALSE(isShowing(QStringLiteral("Could not share the recording")));
    EXPECT_TRUE(advanceUntil([&] { return sharedWith->property("text") == QStringLiteral("Charles Babbage"); }))
        << "the card says with whom it is shared: " << sharedWith->property("text").toString().toStdString();

    EXPECT_TRUE(listsItem(charlesSession, notes)) << "Charles's library lists Ada's notes";
}
