// ChatRoomService: creation, the one-time load, the two listeners, the
// debounced delivery of messages, participant loading and listener removal.

#include "ChatRoomTest.h"

#include "services/ChatRoomService.h"

#include <QSignalSpy>

using namespace quorvel;
using namespace quorvel::test;

namespace {

using namespace std::chrono_literals;

// Signs in ann, whose chat c1 with the AI and bob already holds one message. The service is left
// to each test, because some need another chat id or check what happens when it is destroyed.
class ChatRoomListenerTest : public ChatRoomTest
{
protected:
    void SetUp() override
    {
        ChatRoomTest::SetUp();
        putProfile("ann", "Ann");
        putProfile("bob", "Bob");
        putRoom("c1", {"ann", ai(), "bob"});
        putCopies("ann", {"ann", "bob"}, first);
        signInProfile("ann");
    }

    // Waits until the message listener handed over `count` lists.
    bool waitForDeliveries(int count)
    {
        // The "Received" line is logged when a list arrives, before the debounce publishes it, so
        // this can return while messages() is still empty. Lines are counted since the log was
        // last cleared.
        return processEventsUntil([&] { return log.lines().filter("Received ").size() >= count; });
    }

    const Message first = makeMessage("m1", "c1", "ann", 1);
};

// With no chat there is nothing to wait for, so isLoading() is false from the start. Both the
// constructor and setupListeners() log the problem instead of throwing.
TEST_F(ChatRoomListenerTest, AnEmptyChatIdIsLoggedAndRegistersNothing)
{
    ChatRoomService service(QString{}, services().users(), services().store(), services().objects());
    EXPECT_FALSE(service.isLoading());
    EXPECT_TRUE(log.contains("Error: Attempted to initialize ChatRoomService with empty chatId"));
    service.setupListeners();
    EXPECT_EQ(service.listenerCount(), 0);
    EXPECT_TRUE(log.contains("Error: Cannot setup listeners with empty chatId"));
}

TEST_F(ChatRoomListenerTest, WithoutASignedInUserNothingIsRegistered)
{
    signOutProfile();
    ChatRoomService service("c1", services().users(), services().store(), services().objects());
    // Drops what was logged up to here, so the comparison below proves that setupListeners() wrote
    // its one opening line and no error.
    log.clear();
    service.setupListeners();
    EXPECT_EQ(service.listenerCount(), 0);
    EXPECT_EQ(log.lines(), QStringList{"Setting up listeners for chatId: c1"});
}

// The slashes would turn the id into a path to some other document. Both ways into the chat refuse
// it by logging, so runTask() returns normally and the room stays unset.
TEST_F(ChatRoomListenerTest, AnInvalidChatIdIsAnErrorNotAPath)
{
    ChatRoomService service("c1/../x", services().users(), services().store(), services().objects());
    service.setupListeners();
    EXPECT_EQ(service.listenerCount(), 0);
    EXPECT_EQ(log.lines().filter("Error setting up listeners: ").size(), 1);
    runTask(service.loadChatRoom());
    EXPECT_FALSE(service.chatRoom());
    EXPECT_EQ(log.lines().filter("Error initializing chat room: ").size(), 1);
}

TEST_F(ChatRoomListenerTest, ListenersPublishTheRoomTheParticipantsAndTheMessages)
{
    ChatRoomService service("c1", services().users(), services().store(), services().objects());
    QSignalSpy published(&service, &ChatRoomService::messagesChanged);
    service.setupListeners();
    // One listener follows the room and the other its messages.
    EXPECT_EQ(service.listenerCount(), 2);
    ASSERT_TRUE(processEventsUntil([&] { return !service.isLoading(); }));
    ASSERT_TRUE(service.chatRoom());
    EXPECT_EQ(service.chatRoom()->participantIds, (QStringList{"ann", ai(), "bob"}));
    ASSERT_EQ(service.participants().size(), 2); // never the AI assistant
    EXPECT_EQ(service.participants()[0].uid, "ann");
    EXPECT_EQ(service.participants()[1].fullName, "Bob");

    ASSERT_TRUE(waitForDeliveries(1));
    // The list has arrived, but the manual clock has not moved, so the 300 ms delay cannot have
    // run out. Advancing the clock publishes the list with a single signal.
    EXPECT_TRUE(service.messages().isEmpty());
    clock().advance(300ms);
    EXPECT_EQ(service.messages(), QList<Message>{first});
    EXPECT_EQ(published.size(), 1);
}

TEST_F(ChatRoomListenerTest, ABurstOfListsPublishesOnlyTheLastOne300msAfterIt)
{
    ChatRoomService service("c1", services().users(), services().store(), services().objects());
    QSignalSpy published(&service, &ChatRoomService::messagesChanged);
    const QList<Message> one{first};
    const QList<Message> two{first, makeMessage("m2", "c1", "ann", 2)};
    const QList<Message> three{first, makeMessage("m3", "c1", "bob", 3)};
    service.receiveMessages(one);
    clock().advance(100ms);
    service.receiveMessages(two);
    clock().advance(100ms);
    service.receiveMessages(three);
    // The lists came at 0, 100 and 200 ms, and each one restarts the delay, so the last is due at
    // 500 ms. This step reaches 499 ms, and the next millisecond publishes.
    clock().advance(299ms);
    EXPECT_TRUE(service.messages().isEmpty());
    clock().advance(1ms);
    EXPECT_EQ(service.messages(), three);
    EXPECT_EQ(published.size(), 1);
    EXPECT_EQ(log.lines().filter("Received ").size(), 3);
    // The middle list is logged although it is never published.
    EXPECT_TRUE(log.contains("Received 2 messages"));
}

TEST_F(ChatRoomListenerTest, AMessageThatDoesNotDecodeIsLoggedAndLeftOut)
{
    // The document lacks fields that a message needs, such as its text. It must not keep the valid
    // message next to it from being published.
    as("ann", [&] {
        put("messages/ann/c1/broken", {{"fromId", "ann"}, {"timestamp", store::Timestamp(1'700'000'005, 0)}});
    });
    ChatRoomService service("c1", services().users(), services().store(), services().objects());
    service.setupListeners();
    ASSERT_TRUE(waitForDeliveries(1));
    clock().advance(300ms);
    EXPECT_EQ(service.messages(), QList<Message>{first});
    EXPECT_EQ(log.lines().filter("Error decoding message: ").size(), 1);
    // The log names the document and its keys but no values, so that the text of messages stays
    // out of it.
    EXPECT_TRUE(log.contains("Raw data: document broken, keys: fromId, timestamp"));
    EXPECT_FALSE(log.contains(first.messageText));
}

TEST_F(ChatRoomListenerTest, NewMessagesArriveLiveOldestFirst)
{
    ChatRoomService service("c1", services().users(), services().store(), services().objects());
    service.setupListeners();
    ASSERT_TRUE(waitForDeliveries(1));
    // This message is stored second but carries the earlier time, 0 against 1, so it must be
    // published first. The clock stands still between the two deliveries, so one advance publishes
    // the final list.
    const Message earlier = makeMessage("m0", "c1", ai(), 0);
    putCopies("ann", {"ann", "bob"}, earlier);
    ASSERT_TRUE(waitForDeliveries(2));
    clock().advance(300ms);
    EXPECT_EQ(service.messages(), (QList<Message>{earlier, first}));
}

TEST_F(ChatRoomListenerTest, LoadingReadsTheRoomOnceAndStartsListening)
{
    ChatRoomService service("c1", services().users(), services().store(), services().objects());
    runTask(service.loadChatRoom());
    ASSERT_TRUE(service.chatRoom());
    EXPECT_EQ(service.chatRoom()->chatTitle, "Weekly");
    EXPECT_EQ(service.listenerCount(), 2);
    // The room is there as soon as the task ends, but the participants arrive through the event
    // loop and need a wait.
    ASSERT_TRUE(processEventsUntil([&] { return !service.isLoading(); }));
    EXPECT_EQ(service.participants().size(), 2);
}

// ann takes no part in this room, so the store refuses the read. The task still ends without
// throwing, no listener is registered and isLoading() stays true.
TEST_F(ChatRoomListenerTest, AFailedLoadIsLoggedAndChangesNothing)
{
    putRoom("private", {"bob", ai()});
    ChatRoomService service("private", services().users(), services().store(), services().objects());
    runTask(service.loadChatRoom());
    EXPECT_FALSE(service.chatRoom());
    EXPECT_EQ(service.listenerCount(), 0);
    EXPECT_TRUE(log.contains("Error initializing chat room: Missing or insufficient permissions."));
    EXPECT_TRUE(service.isLoading());
}

TEST_F(ChatRoomListenerTest, AFailedParticipantLoadIsLoggedAndEndsLoading)
{
    // The slash makes the second participant's id invalid, so the room itself loads but its
    // participants do not. Loading must end all the same, or whoever waits for it would wait for
    // ever.
    putOddRoom("c2", {"ann", "bad/id"});
    ChatRoomService service("c2", services().users(), services().store(), services().objects());
    runTask(service.loadChatRoom());
    ASSERT_TRUE(processEventsUntil([&] { return !service.isLoading(); }));
    EXPECT_TRUE(service.participants().isEmpty());
    EXPECT_FALSE(log.lines().filter("Error fetching participants: ").isEmpty());
}

// A second setupListeners() adds to the first and does not replace it, so two calls give four
// listeners. A caller that wants a single set has to call removeListeners() in between.
TEST_F(ChatRoomListenerTest, EveryCallAddsTwoListenersAndRemovalEndsThemAll)
{
    ChatRoomService service("c1", services().users(), services().store(), services().objects());
    service.setupListeners();
    service.setupListeners();
    EXPECT_EQ(service.listenerCount(), 4);
    service.removeListeners();
    EXPECT_EQ(service.listenerCount(), 0);
    log.clear();
    putCopies("ann", {"ann", "bob"}, makeMessage("m2", "c1", "ann", 2));
    // The condition is never true, so events run until the limit; a listener still registered
    // would get its chance to log a delivery.
    processEventsUntil([] { return false; }, 10);
    EXPECT_TRUE(log.lines().filter("Received ").isEmpty());
}

TEST_F(ChatRoomListenerTest, ADestroyedServiceLeavesNoListenerAndNoPendingPublication)
{
    auto service =
        std::make_unique<ChatRoomService>("c1", services().users(), services().store(), services().objects());
    service->setupListeners();
    ASSERT_TRUE(waitForDeliveries(1));
    // The one active timer is the pending publication of the list that just arrived. Destroying
    // the service has to cancel it.
    EXPECT_EQ(clock().activeTimerCount(), 1);
    service.reset();
    EXPECT_EQ(clock().activeTimerCount(), 0);
    // Moves well past the 300 ms, when a timer left behind would call into the destroyed service.
    clock().advance(1s);
    log.clear();
    putCopies("ann", {"ann", "bob"}, makeMessage("m2", "c1", "ann", 2));
    processEventsUntil([] { return false; }, 10);
    EXPECT_TRUE(log.lines().filter("Received ").isEmpty());
}

} // namespace
