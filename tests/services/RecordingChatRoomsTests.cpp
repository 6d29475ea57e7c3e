// A recording's one chat room: only a room its user made is ever bound to
// it, and a deleted recording is unlinked from the rooms made for it.

#include "RecordingRoomsTest.h"

#include "models/StorePaths.h"
#include "platform/store/StoreError.h"
#include "services/RecordingChatRooms.h"

using namespace quorvel;

namespace {

// Only the id and the file name are set, the name derived from the id: "talk" gives "talk.m4a".
// The other fields keep their defaults.
Recording recordingOf(const QString &id)
{
    Recording recording;
    recording.id = id;
    recording.fileName = id + ".m4a";
    return recording;
}

} // namespace

// Looks at a binding from two sides: found() asks the service as a user would, while
// boundRecording() reads the stored room itself. A room can still hold a recording's id and yet
// not be found for a user, so the tests need both.
class RecordingChatRoomsTest : public test::RecordingRoomsTest
{
protected:
    std::optional<QString> found(const QString &uid, const QString &recordingId)
    {
        return test::runTask(RecordingChatRooms::findRoom(services().store(), uid, recordingId));
    }
    // The room's "recordingId", or none when it holds none (null or absent).
    std::optional<QString> boundRecording(const QString &chatId)
    {
        const store::DocumentSnapshot room = read(StorePaths::chatRoom(chatId));
        const store::Value *bound = room.get("recordingId");
        // The pointer is checked before the type, since an absent field gives no value to ask. A
        // stored null fails the type check, so both come out as none.
        return bound && bound->type() == store::Value::Type::String ? std::optional(bound->toString()) : std::nullopt;
    }
};

// Each case stores its room under a recording id of its own, so a room left by an earlier case
// can't answer a later lookup. What decides the result is who made the room: being added to it
// later gives ann no claim, and sharing her own room takes none away.
TEST_F(RecordingChatRoomsTest, OnlyARoomTheUserMadeIsTheRecordingsRoom)
{
    const struct
    {
        const char *name;
        const char *creator;
        QStringList addedLater;
        const char *storedRecordingId;
        bool bound;
    } cases[] = {
        {"TheUsersOwnRoom", "ann", {}, "own", true},
        {"TheUsersOwnRoomSharedWithOthers", "ann", {"bob"}, "ownShared", true},
        {"AnotherUsersRoomTheUserWasAddedTo", "bob", {"ann"}, "foreign", false},
        {"AnotherUsersRoomWithoutTheUser", "bob", {}, "elsewhere", false},
    };
    for (const auto &c : cases) {
        const QString chatId = QString::fromLatin1(c.name);
        putRecordingRoom(c.creator, chatId, c.storedRecordingId, 1'700'000'100);
        if (!c.addedLater.isEmpty())
            shareRoom(c.creator, chatId, c.addedLater);
        // Signing in comes after the room is in place, so the lookup runs as ann whoever made the
        // room.
        signInProfile("ann");
        // The case's name doubles as the chat id, so a bound case must return exactly its own
        // room.
        EXPECT_EQ(found("ann", c.storedRecordingId), c.bound ? std::optional(chatId) : std::nullopt) << c.name;
    }
}

// Ann is a participant of bob's room and its recording id equals hers, so a match on membership
// and id alone would hand her bob's chat. The service has to pass it over and make a new room.
TEST_F(RecordingChatRoomsTest, AStrangersRoomWithTheRecordingsIdGetsTheUserARoomOfTheirOwn)
{
    putRecordingRoom("bob", "bobs", "Board meeting", 1'700'000'100);
    shareRoom("bob", "bobs", {"ann"});
    signInProfile("ann");

    const QString own =
        test::runTask(RecordingChatRooms::findOrCreateRoom(services().store(), "ann", recordingOf("Board meeting")));

    EXPECT_NE(own, "bobs");
    // The whole list is compared: ann and the assistant's entry, in that order, and no bob carried
    // over from the other room.
    EXPECT_EQ(read(StorePaths::chatRoom(own)).get("participantIds")->toArray(), (store::Array{"ann", ai()}));
    // Two rooms now hold this recording id, and the lookup must pick the one ann made.
    EXPECT_EQ(found("ann", "Board meeting"), own);
    EXPECT_EQ(
        test::runTask(RecordingChatRooms::findOrCreateRoom(services().store(), "ann", recordingOf("Board meeting"))),
        own)
        << "and no second one";
}

// Filing the recording and its window's first transcript may each look for
// the recording's room at the same moment: they come to one room.
TEST_F(RecordingChatRoomsTest, FindOrCreateCalledTwiceAtOnceMakesOneRoom)
{
    signInProfile("ann");
    // All three tasks are started before the first result is awaited. Running them one after
    // another would let the second simply find the finished room, and the overlap would go
    // untested.
    test::StartedTask<QString> first(
        RecordingChatRooms::findOrCreateRoom(services().store(), "ann", recordingOf("talk")));
    test::StartedTask<QString> second(
        RecordingChatRooms::findOrCreateRoom(services().store(), "ann", recordingOf("talk")));
    test::StartedTask<QString> other(
        RecordingChatRooms::findOrCreateRoom(services().store(), "ann", recordingOf("other")));

    const QString chatId = first.result();
    EXPECT_EQ(second.result(), chatId);
    EXPECT_NE(other.result(), chatId) << "another recording has a room of its own";
    // Two creations for three calls: one for "talk", shared by the first two, and one for "other".
    // A count of three would mean the second call made its own room.
    EXPECT_EQ(logged("Created new chat room with ID: "), 2);
    EXPECT_EQ(found("ann", "talk"), chatId);
}

// Four rooms separate the conditions: two of ann's for "talk", one of hers for "other", and one of
// bob's for "talk" that she was added to. Only the first two meet both conditions, maker and
// recording, and both must be unlinked, not just the first match.
TEST_F(RecordingChatRoomsTest, UnbindingUnlinksOnlyTheRoomsTheUserMadeForTheRecording)
{
    putRecordingRoom("ann", "annsRoom", "talk", 1'700'000'100, {{"summary", "What was said."}});
    shareRoom("ann", "annsRoom", {"bob"});
    putRecordingRoom("ann", "annsSecondRoom", "talk", 1'700'000'110);
    putRecordingRoom("ann", "annsOtherRecording", "other", 1'700'000'120);
    putRecordingRoom("bob", "bobsRoom", "talk", 1'700'000'130);
    shareRoom("bob", "bobsRoom", {"ann"});
    signInProfile("ann");

    test::runTask(RecordingChatRooms::unbindRecording(services().store(), "ann", "talk"));

    EXPECT_EQ(boundRecording("annsRoom"), std::nullopt);
    EXPECT_EQ(boundRecording("annsSecondRoom"), std::nullopt);
    EXPECT_EQ(boundRecording("annsOtherRecording"), "other");
    EXPECT_EQ(boundRecording("bobsRoom"), "talk") << "another user's room is not the user's to change";
    EXPECT_EQ(read(StorePaths::chatRoom("annsRoom")).get("summary")->toString(), "What was said.")
        << "the room itself stays";
    // Bob's room still holds "talk" and has ann in it, yet she finds nothing once her own two are
    // unlinked.
    EXPECT_EQ(found("ann", "talk"), std::nullopt);
    // One line for the recording, although two rooms changed.
    EXPECT_EQ(logged("Unlinked recording talk from its chat room"), 1);
}

// A room's making that outlives the services that started it stops with
// their store: it never gets hold of another store to finish its write.
TEST_F(RecordingChatRoomsTest, MakingARoomThatOutlivesItsServicesStopsWithTheirStore)
{
    signInProfile("ann");
    // The task is kept in a variable rather than run to its end, so that the services can go away
    // while it is still pending.
    auto making = RecordingChatRooms::findOrCreateRoom(services().store(), "ann", recordingOf("talk"));
    endServices();
    EXPECT_TRUE(store::StoreError::is(test::errorOf(std::move(making)), store::StoreError::Unavailable));

    signInProfile("ann"); // the next start's services
    // A lookup through the new services shows that the stopped task left no room bound to "talk".
    EXPECT_EQ(found("ann", "talk"), std::nullopt);
}
