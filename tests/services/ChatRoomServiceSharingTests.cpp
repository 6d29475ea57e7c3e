// ChatRoomService::addParticipants and ActionItemService::shareActionItems,
// commit by commit. Where action items are shared, the sharer is a real
// account: sharing needs the authentication client's signed-in user.

#include "ChatRoomTest.h"

#include "models/ActionItem.h"
#include "models/StorePaths.h"
#include "platform/store/StoreError.h"
#include "platform/system/ErrorDomains.h"
#include "services/ActionItemError.h"
#include "services/ActionItemService.h"
#include "services/ChatRoomService.h"
#include "services/ChatServiceError.h"

using namespace quorvel;
using namespace quorvel::test;

namespace {

// ann created c1 with the AI and bob; both hold m1 and m2, bob
// with his own text for m1. ann has action items i1 and i3 of c1 and i2 of c9.
// ann and bob, ann and carl are contacts of each other; dave is nobody's.
class SharingTest : public ChatRoomTest
{
protected:
    void SetUp() override
    {
        ChatRoomTest::SetUp();
        ann = signInOwner();
        putRoom("c1", {ann, ai(), "bob"}, 2);
        becomeContacts(ann, "carl");
        m1 = makeMessage("m1", "c1", ann, 1);
        m2 = makeMessage("m2", "c1", ai(), 2);
        putCopies(ann, {ann, "bob"}, m1);
        putCopies(ann, {ann, "bob"}, m2);
        Message bobsVersion = m1;
        bobsVersion.messageText = "Bob's copy";
        putCopies(ann, {"bob"}, bobsVersion);
        for (const ActionItem &item : {actionItem("i1", "c1", 1), actionItem("i2", "c9", 2), actionItem("i3", "c1", 3)})
            put("users/" + ann + "/actionItems/" + item.id, item.encode());
        service = std::make_unique<ChatRoomService>("c1", services().users(), services().store(), services().objects());
        recordCommits();
    }

    // A profile only (no account), signed in as "ann".
    virtual QString signInOwner()
    {
        signInProfile("ann");
        return "ann";
    }

    ActionItem actionItem(const QString &id, const QString &chatId, int second) const
    {
        ActionItem item;
        item.id = id;
        item.recordingId = "rec";
        item.chatId = chatId;
        item.text = "Task " + id;
        item.createdAt = item.updatedAt = QDateTime::fromSecsSinceEpoch(1'700'000'000 + second, Qt::UTC);
        item.createdBy = ann;
        item.sharedWith = {ann};
        return item;
    }

    static QStringList participantsIn(const store::DocumentWrite &roomUpdate)
    {
        const std::optional<store::Map> room = applied(roomUpdate, store::Map{});
        QStringList ids;
        for (const store::Value &id : room->at("participantIds").toArray())
            ids.append(id.toString());
        return ids;
    }

    QString ann;
    Message m1;
    Message m2;
    std::unique_ptr<ChatRoomService> service;
};

class AccountSharingTest : public SharingTest
{
protected:
    QString signInOwner() override { return createAccount("Ann"); }
};

TEST_F(AccountSharingTest, ANewUserGetsTheParticipantsEntryEveryMessageAndTheActionItems)
{
    runTask(service->addParticipants({"carl"}));
    ASSERT_EQ(commits.size(), 3u);
    EXPECT_EQ(describe(commits[0]),
              (QStringList{"update chatrooms/c1", "set messages/carl/c1/m1", "set messages/carl/c1/m2"}));
    EXPECT_EQ(participantsIn(commits[0][0]), (QStringList{ann, ai(), "bob", "carl"}));
    EXPECT_TRUE(sameFields(applied(commits[0][1], std::nullopt), m1.encode()));
    EXPECT_TRUE(sameFields(applied(commits[0][2], std::nullopt), m2.encode()));

    // Newest item first, one commit per item: each copy shared with carl and
    // ann, made only where none is, and ann's own copy naming carl as a holder.
    EXPECT_EQ(describe(commits[1]),
              (QStringList{"create users/carl/actionItems/i3", "update users/" + ann + "/actionItems/i3"}));
    EXPECT_EQ(describe(commits[2]),
              (QStringList{"create users/carl/actionItems/i1", "update users/" + ann + "/actionItems/i1"}));
    ActionItem expected = actionItem("i1", "c1", 1);
    expected.sharedWith = {ann, "carl"};
    EXPECT_TRUE(sameFields(applied(commits[2][0], std::nullopt), expected.encode()));
    EXPECT_EQ(ActionItem::decode(read("users/" + ann + "/actionItems/i1").data()).sharedWith,
              (QStringList{ann, "carl"}));
}

TEST_F(AccountSharingTest, ExistingParticipantsKeepTheirCopiesAndTheOrderStays)
{
    runTask(service->addParticipants({"bob", "carl", ann, "carl"}));
    ASSERT_EQ(commits.size(), 3u);
    EXPECT_EQ(describe(commits[0]),
              (QStringList{"update chatrooms/c1", "set messages/carl/c1/m1", "set messages/carl/c1/m2"}));
    EXPECT_EQ(participantsIn(commits[0][0]), (QStringList{ann, ai(), "bob", "carl"}));
    // bob takes part but holds no action items yet: both get them, each
    // item's copies in one commit.
    EXPECT_EQ(describe(commits[1]),
              (QStringList{"create users/bob/actionItems/i3", "create users/carl/actionItems/i3",
                           "update users/" + ann + "/actionItems/i3"}));
    EXPECT_EQ(describe(commits[2]),
              (QStringList{"create users/bob/actionItems/i1", "create users/carl/actionItems/i1",
                           "update users/" + ann + "/actionItems/i1"}));
    as("bob", [&] { EXPECT_EQ(read("messages/bob/c1/m1").data().at("messageText"), store::Value("Bob's copy")); });
}

// The sheet keeps its ticks when sharing an action item failed: the others
// are shared all the same, and the retry finds carl in the room already and
// still owes him the item that failed.
TEST_F(AccountSharingTest, ARetryAfterAFailedShareGivesTheActionItemsToWhoeverLacksThem)
{
    int seen = 0;
    store().setCommitObserver([&seen](const std::vector<store::DocumentWrite> &) {
        if (++seen == 2)
            throw store::StoreError::unavailable("The connection dropped");
    });
    EXPECT_EQ(errorOf(service->addParticipants({"carl"})).code(), store::StoreError::Unavailable);
    EXPECT_EQ(ChatRoom::decode(read("chatrooms/c1").data()).participantIds, (QStringList{ann, ai(), "bob", "carl"}));
    as("carl", [&] {
        EXPECT_FALSE(exists("users/carl/actionItems/i3"));
        EXPECT_TRUE(exists("users/carl/actionItems/i1"));
    });

    recordCommits();
    runTask(service->addParticipants({"carl"}));
    ASSERT_EQ(commits.size(), 2u);
    EXPECT_EQ(describe(commits[0]), QStringList{"update chatrooms/c1"});
    EXPECT_EQ(describe(commits[1]),
              (QStringList{"create users/carl/actionItems/i3", "update users/" + ann + "/actionItems/i3"}));
    as("carl", [&] { EXPECT_TRUE(exists("users/carl/actionItems/i3")); });

    // Once everyone holds them, sharing again writes over nobody's copy.
    recordCommits();
    runTask(service->addParticipants({"carl"}));
    ASSERT_EQ(commits.size(), 1u);
    EXPECT_EQ(describe(commits[0]), QStringList{"update chatrooms/c1"});
}

TEST_F(AccountSharingTest, ARoomWithoutMessagesGetsOnlyTheParticipant)
{
    putRoom("c2", {ann, ai()});
    ChatRoomService empty("c2", services().users(), services().store(), services().objects());
    recordCommits();
    runTask(empty.addParticipants({"carl"}));
    ASSERT_EQ(commits.size(), 1u); // ann has no action items of c2
    EXPECT_EQ(describe(commits[0]), QStringList{"update chatrooms/c2"});
}

TEST_F(SharingTest, NoSignedInUserChangesNothing)
{
    signOutProfile();
    runTask(service->addParticipants({"carl"}));
    EXPECT_TRUE(commits.empty());
}

TEST_F(SharingTest, ARoomThatCannotBeReadOrIsNotOursIsNeverShared)
{
    putRoom("bobs", {"bob", ai()});
    ChatRoomService bobs("bobs", services().users(), services().store(), services().objects());
    recordCommits();
    EXPECT_EQ(errorOf(bobs.addParticipants({"carl"})).code(), store::StoreError::PermissionDenied);
    ChatRoomService missing("missing", services().users(), services().store(), services().objects());
    EXPECT_EQ(errorOf(missing.addParticipants({"carl"})).description(),
              ChatServiceError::roomUnavailable().description());
    // Without the store's rules the service itself refuses a non-participant.
    store().setAccessRules(nullptr);
    EXPECT_EQ(errorOf(bobs.addParticipants({"carl"})).description(), ChatServiceError::notAParticipant().description());
    EXPECT_TRUE(commits.empty());
}

TEST_F(AccountSharingTest, SomeoneWhoIsNoContactIsNeverAddedNorGivenAnything)
{
    EXPECT_EQ(errorOf(service->addParticipants({"carl", "dave"})).code(), store::StoreError::PermissionDenied);
    EXPECT_EQ(ChatRoom::decode(read("chatrooms/c1").data()).participantIds, (QStringList{ann, ai(), "bob"}));
    for (const QString &uid : QStringList{"carl", "dave"})
        as(uid, [&] { EXPECT_FALSE(exists("messages/" + uid + "/c1/m1")) << uid.toStdString(); });
}

TEST_F(SharingTest, ARecordingWithoutAChatIsNeverSharedAndSaysWhy)
{
    ChatRoomService noChat("", services().users(), services().store(), services().objects());
    EXPECT_EQ(errorOf(noChat.addParticipants({"carl"})).description(), ChatServiceError::noChat().description());
    EXPECT_TRUE(commits.empty());
}

TEST_F(SharingTest, AnInvalidUserIdIsAnErrorAndNothingIsWritten)
{
    EXPECT_EQ(errorOf(service->addParticipants({"carl", "x/../y"})).code(), store::StoreError::InvalidArgument);
    EXPECT_TRUE(commits.empty());
}

TEST_F(AccountSharingTest, SharingActionItemsSkipsTheSharerAndOtherChats)
{
    runTask(ActionItemService::shareActionItems(services().store(), services().authClient(), "c1", {"bob", ann}));
    ASSERT_EQ(commits.size(), 2u);
    EXPECT_EQ(describe(commits[0]),
              (QStringList{"create users/bob/actionItems/i3", "update users/" + ann + "/actionItems/i3"}));
    EXPECT_EQ(describe(commits[1]),
              (QStringList{"create users/bob/actionItems/i1", "update users/" + ann + "/actionItems/i1"}));
    EXPECT_EQ(ActionItem::decode(read("users/" + ann + "/actionItems/i1").data()).sharedWith,
              (QStringList{ann, "bob"}));

    recordCommits();
    runTask(
        ActionItemService::shareActionItems(services().store(), services().authClient(), "c-without-items", {"bob"}));
    EXPECT_TRUE(commits.empty());
}

TEST_F(SharingTest, SharingActionItemsNeedsASignedInAccount)
{
    const AppError error =
        errorOf(ActionItemService::shareActionItems(services().store(), services().authClient(), "c1", {"bob"}));
    EXPECT_EQ(error.domain(), errorDomain::actionItem);
    EXPECT_EQ(error.description(), "No user is currently signed in");
    EXPECT_TRUE(commits.empty());
}

} // namespace
