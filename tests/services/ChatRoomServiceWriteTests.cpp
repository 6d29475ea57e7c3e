// ChatRoomService's writes, commit by commit and entry by entry: message
// edits, stars and deletion (with the media object), the title and summary.
// Sharing is in ChatRoomServiceSharingTests.cpp.

#include "ChatRoomTest.h"

#include "platform/storage/LocalObjectStorage.h"
#include "platform/storage/ServerObjectStorage.h"
#include "platform/store/StoreError.h"
#include "services/ChatRoomService.h"
#include "services/ChatServiceError.h"
#include "services/UserService.h"
#include "support/TestServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

using namespace quorvel;
using namespace quorvel::test;

namespace {

using namespace std::chrono_literals;

// Room c1 of ann (its creator), the AI and bob, with three messages that both
// hold: m1 from ann, m2 from the AI, m3 (the newest) from bob.
class ChatWriteTest : public ChatRoomTest
{
protected:
    // Stores the chat the way the app would leave it: a copy of each message per human
    // participant, a message count of 3, and m3 as the latest message of both. The latest messages
    // are written as their owners, under the store's access rules. recordCommits() comes last, so
    // that commits holds what the test itself causes and none of this preparation.
    void SetUp() override
    {
        ChatRoomTest::SetUp();
        putRoom("c1", {"ann", ai(), "bob"}, 3);
        for (const Message &message : {m1, m2, m3})
            putCopies("ann", {"ann", "bob"}, message);
        as("ann", [&] { put("latest-messages/ann/user-messages/c1", m3.encode()); });
        as("bob", [&] { put("latest-messages/bob/user-messages/c1", m3.encode()); });
        signInProfile("ann");
        service = std::make_unique<ChatRoomService>("c1", services().users(), services().store(), services().objects());
        recordCommits();
    }

    // The document as its holder `uid` reads it.
    std::optional<store::Map> stored(const QString &uid, const QString &path)
    {
        // Reading as the holder matters because the store's rules apply to reads as well. A
        // missing document gives nullopt, which the tests use to check that a copy is gone.
        store::DocumentSnapshot snapshot;
        as(uid, [&] { snapshot = read(path); });
        return snapshot.exists() ? std::optional(snapshot.data()) : std::nullopt;
    }

    // These errors share one domain and the code -1, so only the description tells them apart.
    static void expectChatServiceError(const AppError &error, const AppError &expected)
    {
        EXPECT_EQ(error.domain(), "ChatService");
        EXPECT_EQ(error.code(), -1);
        EXPECT_EQ(error.description(), expected.description());
    }

    // The last argument sets the order in time, which makes m3 the newest. The edit and deletion
    // tests depend on that order.
    const Message m1 = makeMessage("m1", "c1", "ann", 1);
    const Message m2 = makeMessage("m2", "c1", ai(), 2);
    const Message m3 = makeMessage("m3", "c1", "bob", 3);
    std::unique_ptr<ChatRoomService> service;
};

TEST_F(ChatWriteTest, AnEditChangesEveryParticipantsCopyInOneCommit)
{
    // Moves the clock on from the set-up, so that editedAt is checked against the time of the
    // edit.
    clock().advance(5s);
    runTask(service->updateMessage(m1, QStringLiteral("Edited"), std::nullopt));
    ASSERT_EQ(commits.size(), 1u);
    EXPECT_EQ(describe(commits[0]), (QStringList{"update messages/ann/c1/m1", "update messages/bob/c1/m1"}));
    // The whole document is compared, not just the changed fields, so an edit that touched
    // anything else would fail. Both writes of the commit must give this same result.
    store::Map expected = m1.encode();
    expected["messageText"] = "Edited";
    expected["isEdited"] = true;
    expected["editedAt"] = now();
    for (const store::DocumentWrite &write : commits[0])
        EXPECT_TRUE(sameFields(applied(write, m1.encode()), expected));
    EXPECT_TRUE(sameFields(stored("bob", "messages/bob/c1/m1"), expected));
}

// When a star value is passed along with a text, the star wins: the text is dropped, and neither
// isEdited nor editedAt is set. Both participants' copies still get the flag.
TEST_F(ChatWriteTest, AStarChangesOnlyTheFlag)
{
    runTask(service->updateMessage(m1, QStringLiteral("ignored"), true));
    ASSERT_EQ(commits.size(), 1u);
    EXPECT_EQ(describe(commits[0]), (QStringList{"update messages/ann/c1/m1", "update messages/bob/c1/m1"}));
    store::Map expected = m1.encode();
    expected["isStared"] = true;
    EXPECT_TRUE(sameFields(applied(commits[0][1], m1.encode()), expected));
}

// Of the four attempts one succeeds: ann may edit the AI's message because she created the room.
// bob is refused the same message although he takes part, which leaves a single commit.
TEST_F(ChatWriteTest, OnlyTheAuthorChangesAMessageAndAiMessagesAreTheCreators)
{
    expectChatServiceError(errorOf(service->updateMessage(m3, QStringLiteral("x"), std::nullopt)),
                           ChatServiceError::notTheAuthor());
    runTask(service->updateMessage(m2, QStringLiteral("Fixed"), std::nullopt)); // ann created the room
    signInProfile("bob");
    expectChatServiceError(errorOf(service->updateMessage(m2, QStringLiteral("x"), std::nullopt)),
                           ChatServiceError::notTheAuthor());
    expectChatServiceError(errorOf(service->deleteMessage(m1, QStringLiteral("bob"))),
                           ChatServiceError::notTheAuthor());
    EXPECT_EQ(commits.size(), 1u);
}

TEST_F(ChatWriteTest, TheStoredCopyNotTheCallersRecordSaysWhoWroteAMessage)
{
    // A record claiming ann wrote bob's message changes nothing.
    Message claimed = m3;
    // Only the caller's record is altered; the stored copy still names bob. The service has to
    // decide by the stored one, or anyone could claim a message by filling in its sender.
    claimed.fromId = "ann";
    expectChatServiceError(errorOf(service->updateMessage(claimed, QStringLiteral("x"), std::nullopt)),
                           ChatServiceError::notTheAuthor());
    expectChatServiceError(errorOf(service->deleteMessage(claimed, QStringLiteral("ann"))),
                           ChatServiceError::notTheAuthor());
    // Nor does a record of a message ann does not hold.
    const Message unknown = makeMessage("unknown", "c1", "ann", 9);
    // ann holds no copy of this message, so nothing can confirm her claim. The error is that the
    // message is unavailable, not that she is not its author.
    expectChatServiceError(errorOf(service->deleteMessage(unknown, QStringLiteral("ann"))),
                           ChatServiceError::messageUnavailable());
    EXPECT_TRUE(commits.empty());
    EXPECT_TRUE(stored("bob", "messages/bob/c1/m3"));
}

TEST_F(ChatWriteTest, AnAiAnswerBelongsToTheParticipantWhoAskedForIt)
{
    signInProfile("bob");
    store::Map answer = makeMessage("a1", "c1", ai(), 4).encode();
    // requestedBy takes precedence over the rule that AI messages belong to the room's creator:
    // bob may edit and delete this answer, while ann, who created the room, is refused.
    answer["requestedBy"] = "bob";
    as("bob", [&] {
        // Both holders' copies are written in one batch by bob, as the one who asked for the
        // answer.
        auto batch = store().batch();
        for (const QString &holder : {QStringLiteral("ann"), QStringLiteral("bob")})
            batch.setDocument("messages/" + holder + "/c1/a1", answer);
        runTask(batch.commit());
    });
    const Message record = Message::decode(answer);
    runTask(service->updateMessage(record, QStringLiteral("Shorter"), std::nullopt));
    EXPECT_EQ(stored("ann", "messages/ann/c1/a1")->at("messageText"), store::Value("Shorter"));
    signInProfile("ann");
    expectChatServiceError(errorOf(service->deleteMessage(record, QStringLiteral("ann"))),
                           ChatServiceError::notTheAuthor());
    signInProfile("bob");
    runTask(service->deleteMessage(record, QStringLiteral("bob")));
    EXPECT_FALSE(stored("ann", "messages/ann/c1/a1"));
}

// An edit with neither a text nor a star is refused even for the author. Without a signed-in user
// both editing and deleting fail, and in none of these cases is a commit attempted.
TEST_F(ChatWriteTest, AnEditNeedsAChangeAndASignedInUser)
{
    expectChatServiceError(errorOf(service->updateMessage(m1, std::nullopt, std::nullopt)),
                           ChatServiceError::nothingToUpdate());
    signOutProfile();
    expectChatServiceError(errorOf(service->updateMessage(m1, QStringLiteral("x"), std::nullopt)),
                           ChatServiceError::noCurrentUser());
    expectChatServiceError(errorOf(service->deleteMessage(m1, std::nullopt)), ChatServiceError::noCurrentUser());
    EXPECT_EQ(ChatServiceError::noCurrentUser().description(), "No current user");
    EXPECT_TRUE(commits.empty());
}

// Deletion has to put several documents right at once, and all of it goes into one commit so that
// no reader sees a count or a latest message that no longer fits. m3 is bob's and the newest, and
// his stored copy is starred, so each of those repairs is needed.
TEST_F(ChatWriteTest, DeletingTheNewestRepairsCounterStarAndEveryLatestMessage)
{
    signInProfile("bob");
    // The stored copy is starred, whatever the caller's record says.
    as("bob", [&] {
        runTask(store().updateDocument("messages/bob/c1/m3", {{"isStared", true}}));
        put("stared-messages/bob/messages/m3", m3.encode());
    });
    // Starts the record afresh, because starring the message above was itself written to the
    // store.
    recordCommits();
    runTask(service->deleteMessage(m3, QStringLiteral("bob")));
    ASSERT_EQ(commits.size(), 1u);
    EXPECT_EQ(describe(commits[0]),
              (QStringList{"delete messages/ann/c1/m3", "delete messages/bob/c1/m3", "update chatrooms/c1",
                           "delete stared-messages/bob/messages/m3", "set latest-messages/ann/user-messages/c1",
                           "set latest-messages/bob/user-messages/c1"}));
    // The counter goes from 3 to 2, applied here to a room that holds nothing else.
    EXPECT_EQ(applied(commits[0][2], store::Map{{"messageCount", 3}})->at("messageCount"), store::Value(2));
    // With m3 gone, m2 is the newest message left, so it becomes the latest message of both ann
    // and bob.
    EXPECT_TRUE(sameFields(applied(commits[0][4], std::nullopt), m2.encode()));
    EXPECT_TRUE(sameFields(stored("ann", "latest-messages/ann/user-messages/c1"), m2.encode()));
    EXPECT_FALSE(exists("messages/bob/c1/m3"));
    EXPECT_EQ(stored("ann", "chatrooms/c1")->at("messageCount"), store::Value(2));
}

// m1 is neither starred nor the newest, so the commit ends after the copies and the counter.
TEST_F(ChatWriteTest, DeletingAnOlderMessageLeavesTheLatestMessages)
{
    runTask(service->deleteMessage(m1, QStringLiteral("ann")));
    ASSERT_EQ(commits.size(), 1u);
    EXPECT_EQ(describe(commits[0]),
              (QStringList{"delete messages/ann/c1/m1", "delete messages/bob/c1/m1", "update chatrooms/c1"}));
}

TEST_F(ChatWriteTest, DeletingTheOnlyMessageDeletesTheLatestMessagesAndNeverCountsBelowZero)
{
    putRoom("c2", {"ann", ai()}, 1);
    const Message only = makeMessage("x", "c2", "ann", 1);
    putCopies("ann", {"ann"}, only);
    as("ann", [&] { put("latest-messages/ann/user-messages/c2", only.encode()); });
    ChatRoomService second("c2", services().users(), services().store(), services().objects());
    recordCommits();
    // No message remains to take its place, so the latest message is deleted instead of replaced,
    // and the counter goes from 1 to 0.
    runTask(second.deleteMessage(only, QStringLiteral("ann")));
    ASSERT_EQ(commits.size(), 1u);
    EXPECT_EQ(describe(commits[0]),
              (QStringList{"delete messages/ann/c2/x", "update chatrooms/c2",
                           "delete latest-messages/ann/user-messages/c2"}));
    EXPECT_EQ(stored("ann", "chatrooms/c2")->at("messageCount"), store::Value(0));

    // A second copy (written late) goes, but the counter stays at zero.
    putCopies("ann", {"ann"}, only);
    // The count is already 0 while a copy exists again. The second deletion removes that copy and
    // leaves the room alone, since another step down would give -1.
    recordCommits();
    runTask(second.deleteMessage(only, QStringLiteral("ann")));
    EXPECT_EQ(describe(commits[0]), QStringList{"delete messages/ann/c2/x"});
    EXPECT_EQ(stored("ann", "chatrooms/c2")->at("messageCount"), store::Value(0));
}

// Two ways to fail before anything is written. ann takes no part in the first room, so the store
// denies her. In the second, one participant's id cannot form a valid path, and that stops the
// edit for ann's valid copy as well.
TEST_F(ChatWriteTest, AnUnreadableRoomOrAnInvalidIdIsAnErrorAndWritesNothing)
{
    putRoom("private", {"bob", ai()});
    ChatRoomService other("private", services().users(), services().store(), services().objects());
    EXPECT_EQ(errorOf(other.deleteMessage(makeMessage("m", "private", "ann", 1), QStringLiteral("ann"))).code(),
              store::StoreError::PermissionDenied);
    putOddRoom("odd", {"ann", "bad/../id"});
    putCopies("ann", {"ann"}, makeMessage("m", "odd", "ann", 1));
    ChatRoomService odd("odd", services().users(), services().store(), services().objects());
    recordCommits();
    EXPECT_EQ(errorOf(odd.updateMessage(makeMessage("m", "odd", "ann", 1), QStringLiteral("x"), std::nullopt)).code(),
              store::StoreError::InvalidArgument);
    EXPECT_EQ(commits.size(), 0u);
}

// Adds a message of ann's whose text is the address of a picture in the local storage folder. The
// tests check when deleting a message may also delete the object behind it.
class MediaDeletionTest : public ChatWriteTest
{
protected:
    void SetUp() override
    {
        ChatWriteTest::SetUp();
        root = services().objects().rootFolder();
        // ann's upload, in her folder of the chat's media.
        QDir().mkpath(root + "/chat_media/c1/ann/o");
        QFile file(root + "/chat_media/c1/ann/o/photo.jpg");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Time 0 puts the picture before m1, so deleting it does not touch the latest messages.
        // Its text has blanks in front and a line break behind, and ends in a query; with these
        // removed and the %2F decoded, the path is chat_media/c1/ann/o/photo.jpg.
        photo = makeMessage("p1", "c1", "ann", 0);
        photo.isImage = true;
        // The object's own name holds "/o/": the path starts after the first one.
        photo.messageText =
            "  " + QUrl::fromLocalFile(root).toString() + "/o/chat_media%2Fc1%2Fann%2Fo%2Fphoto.jpg?alt=media\n";
        putCopies("ann", {"ann", "bob"}, photo);
        recordCommits();
    }
    bool photoExists() const { return QFile::exists(root + "/chat_media/c1/ann/o/photo.jpg"); }

    QString root;
    Message photo;
};

// The two log lines also prove the decoded path: it keeps the inner "o" folder and has lost the
// query.
TEST_F(MediaDeletionTest, TheMediaObjectGoesAfterTheMessage)
{
    runTask(service->deleteMessage(photo, QStringLiteral("ann")));
    EXPECT_FALSE(stored("bob", "messages/bob/c1/p1"));
    EXPECT_FALSE(photoExists());
    EXPECT_TRUE(log.contains("Attempting to delete file at path: chat_media/c1/ann/o/photo.jpg"));
    EXPECT_TRUE(log.contains("Successfully deleted file at path: chat_media/c1/ann/o/photo.jpg"));
}

TEST_F(MediaDeletionTest, AFailedCommitKeepsTheMediaObject)
{
    // ann passes bob's uid: bob's copy would be read, but ann may not.
    EXPECT_EQ(errorOf(service->deleteMessage(photo, QStringLiteral("bob"))).code(),
              store::StoreError::PermissionDenied);
    // A refused deletion must leave both the message and its picture. Were the object removed
    // first, the surviving message would point to nothing.
    EXPECT_TRUE(stored("bob", "messages/bob/c1/p1"));
    EXPECT_TRUE(photoExists());
}

TEST_F(MediaDeletionTest, TheCallersRecordNamesNoObject)
{
    const QString other = root + "/chat_media/c1/ann/o/other.jpg";
    // Opening the temporary for writing creates an empty file, which is closed again at the end of
    // the statement.
    QFile(other).open(QIODevice::WriteOnly);
    Message claimed = photo;
    // The caller's record points to other.jpg and the stored message to photo.jpg. The stored
    // address decides, so a changed record cannot steer the deletion to another file.
    claimed.messageText = QUrl::fromLocalFile(root).toString() + "/o/chat_media%2Fc1%2Fann%2Fo%2Fother.jpg";
    runTask(service->deleteMessage(claimed, QStringLiteral("ann")));
    EXPECT_FALSE(photoExists());
    EXPECT_TRUE(QFile::exists(other));
}

// The message's stored text names an object that is not its author's media
// in this chat: the message goes, the object stays.
struct ForeignObject
{
    // Becomes the last part of the test's name, so it must be unique in the table and made of
    // letters and digits only.
    const char *name;
    const char *storedText; // "<storage>" stands for the storage folder's URL, "<storage path>" for its path
    const char *file;       // the object named, created under the storage folder ("" for none)
};

// GoogleTest finds this by argument lookup and uses it when it prints a row; without it a failure
// would show the raw bytes of the struct.
void PrintTo(const ForeignObject &row, std::ostream *out)
{
    *out << row.name;
}

class ForeignMediaTest : public MediaDeletionTest, public ::testing::WithParamInterface<ForeignObject>
{
};

TEST_P(ForeignMediaTest, TheMessageGoesAndTheObjectStays)
{
    // Each row creates its object, stores a message that names it, and deletes that message. The
    // message has to go in every case, so a foreign address never blocks a deletion.
    const ForeignObject &row = GetParam();
    const QString file = root + "/" + QString::fromLatin1(row.file);
    QDir().mkpath(QFileInfo(file).path());
    QFile(file).open(QIODevice::WriteOnly);
    Message media = photo;
    // With its own id the message stands beside p1, which still names the real picture.
    media.id = "p2";
    // The two placeholders cannot be mistaken for each other, because "<storage>" includes the
    // closing bracket and so does not match inside "<storage path>". The second one gives the
    // folder without its scheme, for rows that put another scheme or host in front.
    media.messageText = QString::fromLatin1(row.storedText)
                            .replace("<storage>", QUrl::fromLocalFile(root).toString())
                            .replace("<storage path>", QUrl::fromLocalFile(root).path(QUrl::FullyEncoded));
    putCopies("ann", {"ann", "bob"}, media);
    recordCommits();
    runTask(service->deleteMessage(media, QStringLiteral("ann")));
    as("bob", [&] { EXPECT_FALSE(exists("messages/bob/c1/p2")); });
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_TRUE(photoExists());
    // Checks that no deletion was even tried. An attempt that failed would also leave the file in
    // place, but it would mean that the address had been accepted.
    EXPECT_TRUE(log.lines().filter("Attempting to delete").isEmpty());
}

// Rows differ from a valid address in the chat, the uploader, the folder, the scheme or the host.
// Two of them defeat a plain prefix check: chat_media/c10/photo.jpg begins with "chat_media/c1",
// and chat_media/c1/../c2/photo.jpg begins with this chat's folder but leads to c2. Where the
// address names nothing in the storage folder, the third value is just a file that has to survive.
INSTANTIATE_TEST_SUITE_P(
    Table, ForeignMediaTest,
    ::testing::Values(
        ForeignObject{"AnotherChatsMedia", "<storage>/o/chat_media%2Fc2%2Fphoto.jpg", "chat_media/c2/photo.jpg"},
        ForeignObject{"TheAuthorsMediaInAnotherChat", "<storage>/o/chat_media%2Fc2%2Fann%2Fphoto.jpg",
                      "chat_media/c2/ann/photo.jpg"},
        ForeignObject{"AnotherParticipantsMediaInThisChat", "<storage>/o/chat_media%2Fc1%2Fbob%2Fphoto.jpg",
                      "chat_media/c1/bob/photo.jpg"},
        ForeignObject{"MediaOfNoUploaderInThisChat", "<storage>/o/chat_media%2Fc1%2Fphoto.jpg",
                      "chat_media/c1/photo.jpg"},
        ForeignObject{"AnotherUsersFile", "<storage>/o/users%2Fbob%2Favatar.jpg", "users/bob/avatar.jpg"},
        ForeignObject{"AChatWhoseIdStartsTheSame", "<storage>/o/chat_media%2Fc10%2Fphoto.jpg",
                      "chat_media/c10/photo.jpg"},
        ForeignObject{"AnotherChatThroughThisOnesFolder", "<storage>/o/chat_media%2Fc1%2F..%2Fc2%2Fphoto.jpg",
                      "chat_media/c2/photo.jpg"},
        ForeignObject{"AFileBesideTheChatsFolders", "<storage>/o/chat_media%2Fc1.jpg", "chat_media/c1.jpg"},
        ForeignObject{"AFileOutsideTheStorage", "<storage>/o/..%2Foutside.jpg", "../outside.jpg"},
        ForeignObject{"TheSamePathInAnotherFolder", "file:///tmp/o/chat_media%2Fc1%2Fo%2Fphoto.jpg",
                      "chat_media/c1/o/x"},
        ForeignObject{"AnotherHost", "https://example.org/o/chat_media%2Fc1%2Fo%2Fphoto.jpg", "chat_media/c1/o/x"},
        ForeignObject{"TheSharedServersStorage", "quorvel-server:/o/chat_media%2Fc1%2Fann%2Fo%2Fphoto.jpg",
                      "chat_media/c1/o/x"},
        ForeignObject{"TheStorageFoldersPathInAnotherScheme",
                      "quorvel-server:<storage path>/o/chat_media%2Fc1%2Fann%2Fo%2Fphoto.jpg", "chat_media/c1/o/x"},
        ForeignObject{"TheStorageFolderOfAnotherHost",
                      "file://example.org<storage path>/o/chat_media%2Fc1%2Fann%2Fo%2Fphoto.jpg", "chat_media/c1/o/x"},
        ForeignObject{"NoAddress", "not a url", "chat_media/c1/o/x"}),
    [](const auto &info) { return std::string(info.param.name); });

// The picture is already gone, so deleting the object fails after the message was removed. That
// failure is logged and not thrown, since the message cannot come back.
TEST_F(MediaDeletionTest, AFailedObjectDeletionIsLoggedAndTheMessageStillGoes)
{
    QFile::remove(root + "/chat_media/c1/ann/o/photo.jpg");
    runTask(service->deleteMessage(photo, QStringLiteral("ann")));
    EXPECT_FALSE(exists("messages/ann/c1/p1"));
    EXPECT_EQ(log.lines().filter("Error deleting media file: ").size(), 1);
}

// The same deletion with the store and the objects on the shared server, as
// each participant's own login: c1 of ann and bob, each with an upload there.
class ServerMediaDeletionTest : public ChatRoomTest
{
protected:
    // The order matters here. Once serverStore is set, store() returns it, so the profiles, the
    // room and the messages that follow are written to the server and not to the local store. The
    // service comes last, because it is built on both the server's store and its objects.
    void SetUp() override
    {
        ChatRoomTest::SetUp();
        TestServer *server = TestServer::instance();
        // Skipping returns from SetUp() and the test body does not run, but TearDown() still does,
        // with the service and the server store unset.
        if (!server)
            GTEST_SKIP() << "no test server: QUORVEL_TEST_POSTGRES is not set (scripts/test-postgres.sh)";
        // The server outlives a single test, so what an earlier one stored has to go first.
        server->clear();
        serverStore = std::make_unique<store::DocumentStore>(
            dataFolder() + "/server-store.sqlite", store::DocumentStore::serverBackend(server->accountLogins()));
        // The signed-in user is asked for through the function whenever the storage needs it, not
        // fixed here. That lets one storage object serve the uploads of ann and of bob, each made
        // under as().
        objects =
            std::make_unique<ServerObjectStorage>(server->accountLogins(), [this] { return store().signedInUid(); });
        // Their requests to become contacts carry the addresses they sign in with.
        putProfile("ann", "Ann");
        putProfile("bob", "Bob");
        putRoom("c1", {"ann", "bob"});
        for (const QString &uid : {QStringLiteral("ann"), QStringLiteral("bob")})
            as(uid, [&] { runTask(objects->putObject("chat_media/c1/" + uid + "/photo.jpg", uid.toUtf8())); });
        photo = makeMessage("p1", "c1", "ann", 0);
        photo.isImage = true;
        photo.messageText = "quorvel-server:/o/chat_media%2Fc1%2Fann%2Fphoto.jpg";
        putCopies("ann", {"ann", "bob"}, photo);
        signInProfile("ann");
        service = std::make_unique<ChatRoomService>("c1", services().users(), store(), *objects);
    }
    void TearDown() override
    {
        // The service goes before the store it works on. Once serverStore is reset, store() gives
        // the local store again, which is what the base class finds when it cleans up.
        service.reset();
        serverStore.reset();
        ChatRoomTest::TearDown();
    }
    // The fallback covers the time before serverStore is created and after it is reset, when the
    // base class already or still needs a store.
    store::DocumentStore &store() override { return serverStore ? *serverStore : ChatRoomTest::store(); }

    bool storedOnServer(const char *path)
    {
        // Asks the database itself and not the storage class under test. The count comes back as
        // text, hence the comparison with "1".
        return TestServer::instance()->value("SELECT count(*) FROM quorvel.objects WHERE path = $1", {path}) == "1";
    }

    std::unique_ptr<store::DocumentStore> serverStore;
    std::unique_ptr<ServerObjectStorage> objects;
    std::unique_ptr<ChatRoomService> service;
    Message photo;
};

TEST_F(ServerMediaDeletionTest, TheMediaObjectGoesFromTheServerAfterTheMessage)
{
    runTask(service->deleteMessage(photo, QStringLiteral("ann")));
    as("bob", [&] { EXPECT_FALSE(exists("messages/bob/c1/p1")); });
    EXPECT_FALSE(storedOnServer("chat_media/c1/ann/photo.jpg"));
    // bob's upload lies in the same chat but in his own folder, and must survive.
    EXPECT_TRUE(storedOnServer("chat_media/c1/bob/photo.jpg"));
    EXPECT_TRUE(log.contains("Successfully deleted file at path: chat_media/c1/ann/photo.jpg"));
}

TEST_F(ServerMediaDeletionTest, AnotherParticipantsUploadNamedByTheMessageStays)
{
    Message named = photo;
    named.id = "p2";
    // ann's own message names bob's upload. She may delete the message, but the object is not in
    // her folder, so both uploads stay.
    named.messageText = "quorvel-server:/o/chat_media%2Fc1%2Fbob%2Fphoto.jpg";
    putCopies("ann", {"ann", "bob"}, named);
    runTask(service->deleteMessage(named, QStringLiteral("ann")));
    as("bob", [&] { EXPECT_FALSE(exists("messages/bob/c1/p2")); });
    EXPECT_TRUE(storedOnServer("chat_media/c1/bob/photo.jpg"));
    EXPECT_TRUE(storedOnServer("chat_media/c1/ann/photo.jpg"));
}

class TitleTest : public ChatWriteTest
{
protected:
    // Starts from a service that listens and has published, because a rename also changes what is
    // published. Two waits are needed, as the room and the messages arrive separately; then 300 ms
    // pass for the debounce. The further 10 seconds set the time of the writes apart from that of
    // the set-up.
    void SetUp() override
    {
        ChatWriteTest::SetUp();
        // Time 0 makes the transcript the oldest message and so the first in messages(), where the
        // renaming test looks for it.
        transcript = makeMessage("t1", "c1", "ann", 0);
        transcript.analysisType = AnalysisType::transcription;
        transcript.recordingFileName = "old.m4a";
        putCopies("ann", {"ann", "bob"}, transcript);
        service->setupListeners();
        ASSERT_TRUE(processEventsUntil([&] { return service->chatRoom().has_value(); }));
        // Four messages: m1 to m3 and the transcript.
        ASSERT_TRUE(processEventsUntil([&] { return log.contains("Received 4 messages"); }));
        clock().advance(300ms);
        recordCommits();
        clock().advance(10s);
    }

    Message transcript;
};

TEST_F(TitleTest, RenamingWritesTheRoomAndTheOwnTranscriptInOneCommitAndPublishesAtOnce)
{
    runTask(service->renameChat("New title"));
    ASSERT_EQ(commits.size(), 1u);
    EXPECT_EQ(describe(commits[0]), (QStringList{"update chatrooms/c1", "update messages/ann/c1/t1"}));
    const std::optional<store::Map> room = applied(commits[0][0], service->chatRoom()->encode());
    EXPECT_EQ(room->at("chatTitle"), store::Value("New title"));
    EXPECT_EQ(room->at("lastActivity"), store::Value(now()));
    EXPECT_EQ(applied(commits[0][1], transcript.encode())->at("recordingFileName"), store::Value("New title"));
    // The clock has not moved and no events were processed since the rename, so the service itself
    // changed its published room and messages without waiting for the listeners.
    EXPECT_EQ(service->chatRoom()->chatTitle, "New title");
    EXPECT_EQ(service->messages()[0].recordingFileName, "New title");
    // bob's copy of the transcript keeps its old file name: a rename covers the room and the copy
    // of whoever renames.
    EXPECT_EQ(stored("bob", "messages/bob/c1/t1")->at("recordingFileName"), store::Value("old.m4a"));
}

// The title is the creator's: a participant's rename is refused whole, and
// neither the room nor anyone's copy of the transcript changes.
TEST_F(TitleTest, AParticipantsRenameOfTheCreatorsRecordingIsRefused)
{
    signInProfile("bob");
    ChatRoomService bobsChat("c1", services().users(), services().store(), services().objects());
    recordCommits();
    EXPECT_EQ(errorOf(bobsChat.renameChat("Bob's title")).code(), store::StoreError::PermissionDenied);
    // The commit is recorded although the store refused it, so it shows what was attempted. This
    // service never listened, so it found bob's transcript in the store and not among published
    // messages. Since both writes share the commit, the refused room update also keeps his own
    // copy unchanged.
    EXPECT_EQ(describe(commits[0]), (QStringList{"update chatrooms/c1", "update messages/bob/c1/t1"}));
    EXPECT_EQ(stored("ann", "chatrooms/c1")->at("chatTitle"), store::Value("Weekly"));
    EXPECT_EQ(stored("bob", "messages/bob/c1/t1")->at("recordingFileName"), store::Value("old.m4a"));
    EXPECT_EQ(stored("ann", "messages/ann/c1/t1")->at("recordingFileName"), store::Value("old.m4a"));
}

// The commit holds the room and a single transcript, even though ann has two. In the published
// list both t1 and t2 take the new title.
TEST_F(TitleTest, OnlyOneTranscriptIsWrittenButEveryPublishedOneIsRenamed)
{
    Message second = transcript;
    second.id = "t2";
    putCopies("ann", {"ann"}, second);
    ASSERT_TRUE(processEventsUntil([&] { return log.contains("Received 5 messages"); }));
    clock().advance(300ms);
    recordCommits();
    runTask(service->renameChat("New title"));
    EXPECT_EQ(commits[0].size(), 2u);
    int renamed = 0;
    for (const Message &message : service->messages())
        renamed += message.recordingFileName == "New title";
    EXPECT_EQ(renamed, 2);
}

TEST_F(TitleTest, WithoutASignedInProfileOnlyTheRoomIsRenamed)
{
    // Clears just the profile; the store still accepts the room's update. Without a user there is
    // no own copy of the transcript to look for, so the commit has one write.
    services().users().setCurrentUser(std::nullopt);
    runTask(service->renameChat("New title"));
    EXPECT_EQ(describe(commits[0]), QStringList{"update chatrooms/c1"});
}

TEST_F(TitleTest, TheSummaryIsWrittenAndPublished)
{
    // Taken before the update, which changes the published room as well. Comparing with it shows
    // that nothing but the summary and the time of the last activity was written.
    const store::Map before = service->chatRoom()->encode();
    runTask(service->updateSummary("Short."));
    ASSERT_EQ(commits.size(), 1u);
    EXPECT_EQ(describe(commits[0]), QStringList{"update chatrooms/c1"});
    store::Map expected = before;
    expected["summary"] = "Short.";
    expected["lastActivity"] = now();
    EXPECT_TRUE(sameFields(applied(commits[0][0], before), expected));
    EXPECT_EQ(service->chatRoom()->summary, "Short.");
}

// Nothing has loaded the room in this fixture, so there is no published room to change and none
// appears. The write needs only the chat's id.
TEST_F(ChatWriteTest, ASummaryWithoutALoadedRoomIsStillWritten)
{
    runTask(service->updateSummary("Short."));
    EXPECT_FALSE(service->chatRoom());
    EXPECT_EQ(read("chatrooms/c1").data().at("summary"), store::Value("Short."));
    EXPECT_EQ(read("chatrooms/c1").data().at("lastActivity"), store::Value(now()));
}

} // namespace
