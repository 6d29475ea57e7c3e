// Two accounts in one store, contacts of each other: ann shares her chat
// with bob, who then follows
// its messages live (ann writing from a second store connection, as another
// instance of the application would). Bob cannot edit or delete ann's
// messages, and neither reads the other's contacts.

#include "ChatRoomTest.h"

#include "models/ActionItem.h"
#include "platform/store/StoreError.h"
#include "services/AuthService.h"
#include "services/ChatRoomService.h"
#include "services/ChatServiceError.h"
#include "services/StoreAccessRules.h"
#include "services/UserService.h"

using namespace quorvel;
using namespace quorvel::test;

namespace {

using namespace std::chrono_literals;

// Plays a whole sharing story with real accounts and services. Bob follows the chat on the
// fixture's own store, while ann writes later through a second store on the same file.
class ChatSharingEndToEndTest : public ChatRoomTest
{
protected:
    // Finishing the sign-in task is not enough: events are processed until the current user
    // carries the expected uid. A failed assertion here leaves only this helper, not the test that
    // called it.
    void signIn(const QString &name, const QString &uid)
    {
        runTask(services().auth().signIn(name + "@example.org", "secret1"));
        ASSERT_TRUE(processEventsUntil([&] {
            const std::optional<User> &user = services().users().currentUser();
            return user && user->uid == uid;
        }));
    }

    QStringList contactNames(const QString &uid)
    {
        QStringList names;
        for (const User &user : runTask(UserService::fetchContacts(services().store(), uid)))
            names.append(user.fullName);
        return names;
    }

    // The logged number is the size of the whole list, not of what is new: after one follow-up to
    // two messages the test waits for 3, not 1.
    bool received(int count) const { return log.contains(QStringLiteral("Received %1 messages").arg(count)); }
};

TEST_F(ChatSharingEndToEndTest, AnnSharesHerChatWithBobWhoFollowsItButCannotChangeHerMessages)
{
    const QString bob = createAccount("Bob");
    const QString ann = createAccount("Ann");
    becomeContacts(ann, bob);
    putRoom("c1", {ann, ai()}, 2);
    const Message question = makeMessage("m1", "c1", ann, 1);
    const Message answer = makeMessage("m2", "c1", ai(), 2);
    putCopies(ann, {ann}, question);
    putCopies(ann, {ann}, answer);
    // An action item is kept as a copy under each user. It starts in ann's copy, shared with ann
    // and the AI; adding bob to the room has to create his copy and append him to the list.
    ActionItem item;
    item.id = "i1";
    item.recordingId = "rec";
    item.chatId = "c1";
    item.text = "Send the minutes";
    item.createdAt = item.updatedAt = clock().nowDateTime();
    item.createdBy = ann;
    item.sharedWith = {ann, ai()};
    put("users/" + ann + "/actionItems/i1", item.encode());

    // Ann shares the chat.
    {
        // The block ends ann's service before bob signs in, so that only bob's service is at work
        // when the listeners are checked.
        ChatRoomService annsChat("c1", services().users(), services().store(), services().objects());
        runTask(annsChat.loadChatRoom());
        runTask(annsChat.addParticipants({bob}));
    }
    // Bob does have ann as a contact, as the last checks show. The list comes back empty here
    // because it is not bob who reads it.
    EXPECT_TRUE(contactNames(bob).isEmpty());

    // Bob follows it.
    signIn("Bob", bob);
    // Lines logged while ann had the chat open would otherwise satisfy the wait for two messages
    // at once.
    log.clear();
    ChatRoomService bobsChat("c1", services().users(), services().store(), services().objects());
    bobsChat.setupListeners();
    ASSERT_TRUE(processEventsUntil([&] { return received(2); }));
    clock().advance(300ms);
    EXPECT_EQ(bobsChat.messages(), (QList<Message>{question, answer}));
    ASSERT_TRUE(processEventsUntil([&] { return !bobsChat.isLoading(); }));
    // The room has three participants by now (ann, the AI and bob), but the list bob's service
    // gives holds two.
    ASSERT_EQ(bobsChat.participants().size(), 2);
    EXPECT_EQ(ActionItem::decode(read("users/" + bob + "/actionItems/i1").data()).sharedWith,
              (QStringList{ann, ai(), bob}));

    // Ann, in another instance of the application, sends a message to both.
    store::DocumentStore annsInstance(store().databasePath());
    // Rules and the signed-in uid belong to the store object, not to the file: this store needs
    // its own, and store() goes on acting as bob.
    installAccessRules(annsInstance);
    annsInstance.setSignedInUid(ann);
    const Message followUp = makeMessage("m3", "c1", ann, 3);
    // The two copies and the room's counter go in one commit. The increment needs no earlier read
    // of the count.
    store::WriteBatch send = annsInstance.batch();
    for (const QString &holder : {ann, bob})
        send.setDocument("messages/" + holder + "/c1/m3", followUp.encode());
    send.updateDocument("chatrooms/c1", {}, {store::FieldTransform::increment("messageCount", 1)});
    runTask(send.commit());
    ASSERT_TRUE(processEventsUntil([&] { return received(3); }));
    clock().advance(300ms);
    EXPECT_EQ(bobsChat.messages(), (QList<Message>{question, answer, followUp}));

    // Bob can change none of ann's messages (nor the AI's, which count as hers).
    for (const Message &message : {question, answer}) {
        EXPECT_EQ(errorOf(bobsChat.updateMessage(message, QStringLiteral("Changed"), std::nullopt)).description(),
                  ChatServiceError::notTheAuthor().description());
        EXPECT_EQ(errorOf(bobsChat.deleteMessage(message, bob)).description(),
                  ChatServiceError::notTheAuthor().description());
        // The service refuses by itself, so the same deletion is tried directly on the store to
        // show that the access rules refuse it too.
        store::WriteBatch bypass = store().batch();
        bypass.deleteDocument("messages/" + ann + "/c1/" + message.id);
        EXPECT_EQ(errorOf(bypass.commit()).code(), store::StoreError::PermissionDenied);
    }
    // Read through ann's store, as the copy is hers.
    EXPECT_TRUE(runTask(annsInstance.getDocument("messages/" + ann + "/c1/m1")).exists());

    // Neither reads the other's contacts.
    EXPECT_EQ(contactNames(bob), QStringList{"Ann"});
    // Listing someone else's contacts gives an empty list, while reading a single contact document
    // fails with PermissionDenied; both forms are checked.
    EXPECT_TRUE(contactNames(ann).isEmpty());
    EXPECT_EQ(errorOf(store().getDocument("users/" + ann + "/contacts/" + bob)).code(),
              store::StoreError::PermissionDenied);
    EXPECT_EQ(errorOf(annsInstance.getDocument("users/" + bob + "/contacts/" + ann)).code(),
              store::StoreError::PermissionDenied);
}

} // namespace
