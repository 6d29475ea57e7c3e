// The access rules of profiles, chat rooms and action items, row by row per
// user: ann (a room's creator), bob (who joined it), carl (an outsider with a
// room of his own), dave (in ann's contacts), eve (in bob's) or nobody. Message copies and
// latest messages are in StoreAccessRulesMessagesTests.cpp.

#include "StoreAccessRulesTest.h"

#include "platform/store/FieldTransform.h"
#include "platform/store/Query.h"
#include "platform/store/StoreError.h"

using namespace quorvel;
using namespace quorvel::store;
using namespace quorvel::test;

namespace {

// A profile opens to its owner, to someone who shares a room with them, and to someone the owner
// lists as a contact; the direction of the listing decides. ann lists dave, so dave reads
// "users/ann"; carl lists ann but she does not list him, so ann reads "users/carl" while carl is
// refused "users/ann". dave and bob are both ann's contacts, yet that gives dave nothing of bob's.
// A profile that does not exist is refused to a stranger just as an existing one is.
INSTANTIATE_TEST_SUITE_P(
    Profiles, ReadRules,
    ::testing::Values(ReadCase{"SignedOutReadsNoProfile", nullptr, "users/ann", false},
                      ReadCase{"OwnerReadsOwnProfile", "carl", "users/carl", true},
                      ReadCase{"JoinedParticipantReadsTheCreator", "bob", "users/ann", true},
                      ReadCase{"CreatorReadsAJoinedParticipant", "ann", "users/bob", true},
                      ReadCase{"ContactTheOwnerListsReadsTheProfile", "dave", "users/ann", true},
                      ReadCase{"ListingSomeoneGivesNoRightToTheirProfile", "carl", "users/ann", false},
                      ReadCase{"ListingSomeoneOpensOnesOwnProfileToThem", "ann", "users/carl", true},
                      ReadCase{"StrangersReadNoProfile", "carl", "users/bob", false},
                      ReadCase{"ContactsOfAContactReadNothing", "dave", "users/bob", false},
                      ReadCase{"NoMissingProfileOfAStranger", "carl", "users/nobody", false}),
    RowName());

// Being in a room opens the room document, but not what the others hold of it: bob reads his own
// copy of "fromAnn" and is refused ann's copy of the same message. Being the subject of a document
// gives no right either, as bob may not read ann's contact entry about him, nor her "i1", which is
// shared with him. GoogleTest demands that the row names within one instantiation differ and
// contain no spaces or punctuation, since they become part of the test names.
INSTANTIATE_TEST_SUITE_P(
    Others, ReadRules,
    ::testing::Values(ReadCase{"SignedOutReadsNoRoom", nullptr, "chatrooms/shared", false},
                      ReadCase{"OwnerReadsOwnContacts", "ann", "users/ann/contacts/bob", true},
                      ReadCase{"OthersNeverReadContacts", "bob", "users/ann/contacts/bob", false},
                      ReadCase{"OthersNeverReadActionItems", "bob", "users/ann/actionItems/i1", false},
                      ReadCase{"ParticipantReadsRoom", "bob", "chatrooms/shared", true},
                      ReadCase{"NonParticipantReadsNoRoom", "bob", "chatrooms/annOnly", false},
                      ReadCase{"OutsiderReadsNoRoom", "carl", "chatrooms/shared", false},
                      ReadCase{"HolderReadsOwnCopy", "bob", "messages/bob/shared/fromAnn", true},
                      ReadCase{"ParticipantReadsNoOtherCopy", "bob", "messages/ann/shared/fromAnn", false},
                      ReadCase{"HolderReadsOwnLatest", "bob", "latest-messages/bob/user-messages/shared", true},
                      ReadCase{"ParticipantReadsNoOtherLatest", "bob", "latest-messages/ann/user-messages/shared",
                               false},
                      ReadCase{"OthersReadNoStarredCopy", "bob", "stared-messages/ann/messages/fromAnn", false},
                      ReadCase{"UnknownCollectionIsClosed", "ann", "other/x", false}),
    RowName());

INSTANTIATE_TEST_SUITE_P(
    Users, WriteRules,
    ::testing::Values(
        setting("SignedOutWritesNothing", nullptr, "users/ann/contacts/x", {{"a", 1}}, false),
        updating("OwnerWritesProfile", "ann", "users/ann", {{"fullName", "A"}}, true),
        updating("AProfileShowsItsOwnSignInAddressInAnyCapitals", "ann", "users/ann", {{"email", "Ann@Example.ORG"}},
                 true),
        updating("AProfileShowsNoOtherAddress", "carl", "users/carl", {{"email", "ann@example.org"}}, false),
        setting("AProfileMadeAgainShowsNoOtherAddress", "carl", "users/carl",
                {{"email", "zoe@example.org"}, {"fullName", "Zoe"}}, false),
        updating("OthersNeverWriteAProfile", "bob", "users/ann", {{"fullName", "A"}}, false),
        setting("NoOwnContactWithoutAnAcceptedRequest", "ann", "users/ann/contacts/eve",
                StoreAccessRulesTest::contact("eve"), false),
        setting("NoOwnContactReplacedWithoutANewAccept", "ann", "users/ann/contacts/bob",
                StoreAccessRulesTest::with(StoreAccessRulesTest::contact("bob"), "fullName", "Bob's bank"), false),
        WriteCase{"ARemovedContactIsNotListedAgainByItsOldAccept", "ann",
                  [](store::WriteBatch &batch) {
                      // carl made this request to ann, so it lies under her uid with his uid as
                      // its id. It was accepted once while the world was built and ann removed
                      // carl afterwards; writing "accepted" over it again must not count as a new
                      // accept, or an old request would allow listing carl again at will.
                      batch.updateDocument("users/ann/contact-requests/carl", {{"status", "accepted"}});
                      // The entry is the one that carl's profile yields, so its content gives no
                      // reason to refuse it. What is tested is whether the accept beside it
                      // carries any right.
                      batch.setDocument("users/ann/contacts/carl", StoreAccessRulesTest::contact("carl"));
                  },
                  false},
        deleting("OwnerDeletesContacts", "ann", "users/ann/contacts/bob", true),
        setting("OthersNeverWriteContacts", "bob", "users/ann/contacts/bob", {{"a", 1}}, false),
        deleting("OthersNeverDeleteContacts", "bob", "users/ann/contacts/bob", false),
        deleting("OwnerDeletesAccountDocuments", "ann", "messages/ann", true),
        deleting("OthersNeverDeleteAccountDocuments", "bob", "latest-messages/ann", false)),
    RowName());

// A copy given to another participant is theirs from then on: the sharer
// creates it once, from an item they hold, and never changes it after.
INSTANTIATE_TEST_SUITE_P(
    ActionItems, WriteRules,
    ::testing::Values(
        setting("ParticipantSharesAnItemTheyHold", "bob", "users/ann/actionItems/own",
                StoreAccessRulesTest::actionItem("own", "shared", {"bob", "ann"}), true),
        setting("NoSharerAddsAnItemTheyDoNotHold", "bob", "users/ann/actionItems/i2",
                StoreAccessRulesTest::actionItem("i2", "shared", {"bob", "ann"}), false),
        setting("ACopySaysWhatTheSharersItemSays", "bob", "users/ann/actionItems/own",
                StoreAccessRulesTest::with(StoreAccessRulesTest::actionItem("own", "shared", {"bob", "ann"}), "text",
                                           "Pay Bob"),
                false),
        setting("ACopyClaimsNoOtherCreator", "bob", "users/ann/actionItems/own",
                StoreAccessRulesTest::with(StoreAccessRulesTest::actionItem("own", "shared", {"bob", "ann"}),
                                           "createdBy", "ann"),
                false),
        setting("ACopyBearsNoTickTheSharersItemLacks", "bob", "users/ann/actionItems/own",
                StoreAccessRulesTest::with(StoreAccessRulesTest::actionItem("own", "shared", {"bob", "ann"}),
                                           "completedAt", store::Timestamp(1700000000, 0)),
                false),
        setting("ACopyBearsNoRecordingTitleTheSharersItemLacks", "bob", "users/ann/actionItems/own",
                StoreAccessRulesTest::with(StoreAccessRulesTest::actionItem("own", "shared", {"bob", "ann"}),
                                           "recordingTitle", "Board minutes (confidential)"),
                false),
        updating("NoSharerRewritesAnothersItem", "bob", "users/ann/actionItems/i1", {{"text", "Pay Bob"}}, false),
        updating("NoSharerCompletesAnothersItem", "bob", "users/ann/actionItems/i1", {{"isCompleted", true}}, false),
        creating("NoShareFindsACopyItsItemNamesAlready", "ann", "users/bob/actionItems/i1",
                 StoreAccessRulesTest::actionItem("i1", "shared", {"ann", "bob"}), false),
        creating("NoOutsiderFindsACopyTheyNeverGave", "carl", "users/bob/actionItems/i1",
                 StoreAccessRulesTest::actionItem("i1", "shared", {"carl", "bob"}), false),
        setting("NoShareWritesOverAnothersCopy", "ann", "users/bob/actionItems/i1",
                StoreAccessRulesTest::actionItem("i1", "shared", {"ann", StoreAccessRulesTest::ai(), "bob"}), false),
        setting("ShareMustNameBoth", "bob", "users/ann/actionItems/own",
                StoreAccessRulesTest::actionItem("own", "shared", {"bob"}), false),
        setting("ShareMustKeepTheDocumentId", "bob", "users/ann/actionItems/i9",
                StoreAccessRulesTest::actionItem("own", "shared", {"bob", "ann"}), false),
        setting("ShareOnlyInAChatOfBoth", "ann", "users/bob/actionItems/i2",
                StoreAccessRulesTest::actionItem("i2", "annOnly", {"ann", "bob"}), false),
        setting("OutsiderSharesNothing", "carl", "users/bob/actionItems/i3",
                StoreAccessRulesTest::actionItem("i3", "shared", {"carl", "bob"}), false),
        setting("ShareNeverReplacesAnItemNotSharedWithTheWriter", "ann", "users/bob/actionItems/own",
                StoreAccessRulesTest::actionItem("own", "shared", {"ann", "bob"}), false),
        deleting("OthersNeverDeleteItems", "ann", "users/bob/actionItems/own", false)),
    RowName());

// What a participant who did not create a room writes to it, field by field:
// the traces of messages, those they add, the room's filing, and a title or
// summary where none is stored; everything else is the creator's. No write
// leaves a value the app cannot read in a field it reads.
INSTANTIATE_TEST_SUITE_P(
    ParticipantsFields, WriteRules,
    ::testing::Values(
        updating("AParticipantMarksActivity", "bob", "chatrooms/shared", {{"lastActivity", Timestamp(5, 0)}}, true),
        updating("AParticipantMarksWhoRead", "bob", "chatrooms/shared", {{"whoRead", Array{"bob"}}}, true),
        updating("AParticipantFilesTheRoom", "bob", "chatrooms/shared",
                 {{"taskId", "t"}, {"termId", Value()}, {"courseId", Value()}}, true),
        updating("AParticipantTitlesAnUntitledRoom", "bob", "chatrooms/shared", {{"chatTitle", "T"}}, true),
        updating("AParticipantSummarisesWhereTheSummaryIsEmpty", "bob", "chatrooms/titled", {{"summary", "S2"}}, true),
        updating("AParticipantNeverReplacesTheSummary", "bob", "chatrooms/shared", {{"summary", "T"}}, false),
        updating("AParticipantNeverClearsTheSummary", "bob", "chatrooms/shared", {{"summary", Value()}}, false),
        updating("AParticipantNeverReplacesTheTitle", "bob", "chatrooms/titled", {{"chatTitle", "T"}}, false),
        updating("AParticipantNeverRedatesTheRoom", "bob", "chatrooms/shared", {{"createdAt", Timestamp(5, 0)}}, false),
        updating("AParticipantNeverRenamesTheFile", "bob", "chatrooms/shared", {{"fileName", "x.m4a"}}, false),
        updating("AParticipantNeverChangesTheType", "bob", "chatrooms/shared", {{"type", "group"}}, false),
        updating("AParticipantNeverChangesTheDuration", "bob", "chatrooms/shared", {{"recordingDuration", 5}}, false),
        updating("AParticipantNeverChangesTheId", "bob", "chatrooms/shared", {{"id", "other"}}, false),
        updating("AParticipantAddsNoFieldOfTheirOwn", "bob", "chatrooms/shared", {{"zz", Map{{"a", 1}}}}, false),
        updating("TheCreatorRedatesTheRoom", "ann", "chatrooms/shared", {{"createdAt", Timestamp(5, 0)}}, true),
        updating("NoTextInATimeField", "ann", "chatrooms/shared", {{"createdAt", "yesterday"}}, false),
        updating("NoTypeTheAppDoesNotKnow", "ann", "chatrooms/shared", {{"type", "bogus"}}, false),
        updating("NoFractionInACount", "bob", "chatrooms/shared", {{"messageCount", 3.5}}, false),
        updating("NoNumberAmongWhoRead", "bob", "chatrooms/shared", {{"whoRead", Array{"bob", 1}}}, false),
        setting("NoNewRoomWithAnUnreadableField", "carl", "chatrooms/new",
                StoreAccessRulesTest::with(StoreAccessRulesTest::room({"carl"}), "summary", 7), false)),
    RowName());

// The order of the participants matters: the first is the creator. A new room may name its creator
// alone or with the AI assistant, so {carl} and {carl, AI} pass while {AI, carl} and {carl, ann}
// fail, even though carl lists ann. Setting an existing room is judged as a change to it: bob's
// replacement with {ann, AI, bob} leaves the participants as they were, but it carries no
// "recordingId" and would thereby unbind "annsTalk", which only ann may do. Unbinding by an update
// is written as a null value.
INSTANTIATE_TEST_SUITE_P(
    ChatRooms, WriteRules,
    ::testing::Values(
        setting("CreatorAloneCreates", "carl", "chatrooms/new", StoreAccessRulesTest::room({"carl"}), true),
        setting("CreatorWithTheAiCreates", "carl", "chatrooms/new",
                StoreAccessRulesTest::room({"carl", StoreAccessRulesTest::ai()}), true),
        setting("ANewRoomNamesNoOtherUser", "carl", "chatrooms/new",
                StoreAccessRulesTest::room({"carl", StoreAccessRulesTest::ai(), "ann"}), false),
        setting("ANewRoomNamesNoOtherUserBesideItsCreator", "carl", "chatrooms/new",
                StoreAccessRulesTest::room({"carl", "ann"}), false),
        setting("ARoomWithARecordingNeverLandsInAnotherLibrary", "carl", "chatrooms/new",
                StoreAccessRulesTest::with(StoreAccessRulesTest::room({"carl", StoreAccessRulesTest::ai(), "ann"}),
                                           "recordingId", "rec"),
                false),
        setting("CreatorMustComeFirst", "carl", "chatrooms/new",
                StoreAccessRulesTest::room({StoreAccessRulesTest::ai(), "carl"}), false),
        setting("CreatorMustTakePart", "carl", "chatrooms/new",
                StoreAccessRulesTest::room({"ann", StoreAccessRulesTest::ai()}), false),
        updating("ParticipantUpdates", "bob", "chatrooms/shared", {{"messageCount", 3}}, true),
        updating("TheCreatorChangesTitleAndSummary", "ann", "chatrooms/shared", {{"chatTitle", "T"}, {"summary", "T"}},
                 true),
        setting("ANewRoomListsNobodyTwice", "carl", "chatrooms/new",
                StoreAccessRulesTest::room({"carl", StoreAccessRulesTest::ai(), StoreAccessRulesTest::ai()}), false),
        updating("OutsiderNeverUpdates", "carl", "chatrooms/shared", {{"summary", "T"}}, false),
        updating("NonParticipantNeverJoins", "bob", "chatrooms/annOnly",
                 StoreAccessRulesTest::room({"ann", StoreAccessRulesTest::ai(), "bob"}), false),
        updating("NoParticipantIsDropped", "bob", "chatrooms/shared", StoreAccessRulesTest::room({"ann", "bob"}),
                 false),
        updating("TheCreatorStaysFirst", "bob", "chatrooms/shared",
                 StoreAccessRulesTest::room({"bob", "ann", StoreAccessRulesTest::ai()}), false),
        setting("ReplacingKeepsTheRulesOfUpdates", "bob", "chatrooms/shared",
                StoreAccessRulesTest::room({"bob", StoreAccessRulesTest::ai()}), false),
        // The creator's recording with a room's id is bound to that room.
        updating("OnlyTheCreatorBindsTheRoomToARecording", "bob", "chatrooms/shared", {{"recordingId", "annsOther"}},
                 false),
        updating("OnlyTheCreatorUnbindsTheRoom", "bob", "chatrooms/shared", {{"recordingId", store::Value()}}, false),
        setting("AParticipantsReplacementMustKeepTheRecording", "bob", "chatrooms/shared",
                StoreAccessRulesTest::room({"ann", StoreAccessRulesTest::ai(), "bob"}), false),
        updating("TheCreatorBindsTheRoomToARecording", "ann", "chatrooms/shared", {{"recordingId", "annsOther"}}, true),
        updating("TheCreatorUnbindsTheRoom", "ann", "chatrooms/shared", {{"recordingId", store::Value()}}, true),
        deleting("RoomsAreNeverDeleted", "ann", "chatrooms/shared", false)),
    RowName());

// A participant adds only people in their own contacts, as stored before the
// commit, and the AI assistant: nobody puts a stranger's recordings and
// messages into a room, nor a room's recording into a stranger's library.
INSTANTIATE_TEST_SUITE_P(AddingParticipants, WriteRules,
                         ::
                             testing::Values(updating("ParticipantAddsTheirContact", "bob", "chatrooms/shared",
                                                      StoreAccessRulesTest::room({"ann", StoreAccessRulesTest::ai(),
                                                                                  "bob", "eve"}),
                                                      true),
                                             updating("ParticipantAddsAContactWhoDoesNotListThem", "ann",
                                                      "chatrooms/shared",
                                                      StoreAccessRulesTest::room({"ann", StoreAccessRulesTest::ai(),
                                                                                  "bob", "dave"}),
                                                      true),
                                             updating("ParticipantAddsTheAiAssistant", "carl", "chatrooms/carls",
                                                      StoreAccessRulesTest::room({"carl", StoreAccessRulesTest::ai()}),
                                                      true),
                                             updating("NoParticipantAddsAStranger", "bob", "chatrooms/shared",
                                                      StoreAccessRulesTest::room({"ann", StoreAccessRulesTest::ai(),
                                                                                  "bob", "carl"}),
                                                      false),
                                             updating("NoParticipantAddsAnotherParticipantsContact", "bob",
                                                      "chatrooms/shared",
                                                      StoreAccessRulesTest::room({"ann", StoreAccessRulesTest::ai(),
                                                                                  "bob", "dave"}),
                                                      false),
                                             updating("BeingListedBySomeoneGivesNoRightToAddThem", "ann",
                                                      "chatrooms/shared",
                                                      StoreAccessRulesTest::room({"ann", StoreAccessRulesTest::ai(),
                                                                                  "bob", "carl"}),
                                                      false),
                                             updating("OneStrangerRefusesTheWholeChange", "bob", "chatrooms/shared",
                                                      StoreAccessRulesTest::room({"ann", StoreAccessRulesTest::ai(),
                                                                                  "bob", "eve", "carl"}),
                                                      false),
                                             updating("NobodyIsListedTwice", "ann", "chatrooms/shared",
                                                      StoreAccessRulesTest::room(
                                                          {"ann", StoreAccessRulesTest::ai(), "bob", "dave", "dave"}),
                                                      false),
                                             updating("AParticipantIsNotAddedAgain", "ann", "chatrooms/shared",
                                                      StoreAccessRulesTest::room(
                                                          {"ann", StoreAccessRulesTest::ai(), "bob", "bob"}),
                                                      false),
                                             updating("AnIdThatIsNoPathSegmentNamesNoContact", "bob",
                                                      "chatrooms/shared",
                                                      StoreAccessRulesTest::room(
                                                          {"ann", StoreAccessRulesTest::ai(), "bob", "eve/x"}),
                                                      false),
                                             setting(
                                                 "AReplacementAddsNoStranger", "ann", "chatrooms/shared",
                                                 StoreAccessRulesTest::
                                                     with(StoreAccessRulesTest::room(
                                                              {"ann", StoreAccessRulesTest::ai(), "bob", "carl"}),
                                                          "recordingId", "annsTalk"),
                                                 false),
                                             WriteCase{"AContactListedInTheSameCommitIsNoContactYet", "bob",
                                                       [](WriteBatch &batch) {
                                                           // Before this commit bob lists ann and eve, not
                                                           // carl. If entries written by the commit itself
                                                           // counted, anyone could list a stranger and add them
                                                           // in a single step, and the contact rule would
                                                           // protect nobody.
                                                           batch.setDocument("users/bob/contacts/carl",
                                                                             StoreAccessRulesTest::contact("carl"));
                                                           // The stored participants stay complete and in
                                                           // order, with carl appended, so his arrival is the
                                                           // only change to judge in the list. The same update
                                                           // with "eve" in his place passes in the table above,
                                                           // because she is in bob's stored contacts.
                                                           batch.updateDocument(
                                                               "chatrooms/shared",
                                                               StoreAccessRulesTest::room(
                                                                   {"ann", StoreAccessRulesTest::ai(), "bob", "carl"}));
                                                       },
                                                       false}),
                         RowName());

// A commit that creates a room can reach nobody but its creator: writes into
// another user's part of it are judged against the room as stored before the
// commit, where it did not exist.
INSTANTIATE_TEST_SUITE_P(
    NewRoomBatches, WriteRules,
    ::testing::Values(
        WriteCase{"ARoomNamingAVictimWithCopiesForThem", "carl",
                  [](WriteBatch &batch) {
                      // The room names ann from the start, which is refused for a new room even
                      // without the copy that follows. A commit is applied whole or not at all, so
                      // neither document may remain.
                      batch.setDocument("chatrooms/trap",
                                        StoreAccessRulesTest::room({"carl", StoreAccessRulesTest::ai(), "ann"}));
                      // This writes into ann's part of the messages. For the right to do so the
                      // rules look for a stored room "trap", and there is none before this commit.
                      batch.setDocument("messages/ann/trap/m", StoreAccessRulesTest::message("m", "carl"));
                  },
                  false},
        WriteCase{
            "ARoomCreatedAndThenSharedInOneCommitReachesNobody", "carl",
            [](WriteBatch &batch) {
                // Taken alone this creation is allowed, since it names only carl and the AI
                // assistant. The case therefore tests the steps after it, unlike the one above,
                // whose first write already names ann.
                batch.setDocument("chatrooms/trap", StoreAccessRulesTest::room({"carl", StoreAccessRulesTest::ai()}));
                // carl lists ann, so the contact rule is not what stands in the way here: he could
                // add her to a room already stored. Splitting the creation into a set and an
                // update within one commit must give no more than a single set that names her.
                batch.updateDocument("chatrooms/trap",
                                     StoreAccessRulesTest::room({"carl", StoreAccessRulesTest::ai(), "ann"}));
                // If the room were judged as the two writes above leave it, carl and ann would
                // both take part and this copy would reach her.
                batch.setDocument("messages/ann/trap/m", StoreAccessRulesTest::message("m", "carl"));
            },
            false},
        WriteCase{"ARoomNamingAVictimWithTheirActionItem", "carl",
                  [](WriteBatch &batch) {
                      // The list differs from the first case in leaving out the AI assistant, so
                      // the refusal does not hang on the assistant's presence.
                      batch.setDocument("chatrooms/trap", StoreAccessRulesTest::room({"carl", "ann"}));
                      // The item keeps its document id "t" and names both carl and ann, as the
                      // rules for sharing ask. It still fails, as "trap" is not a stored chat of
                      // both when the commit begins.
                      batch.setDocument("users/ann/actionItems/t",
                                        StoreAccessRulesTest::actionItem("t", "trap", {"carl", "ann"}));
                  },
                  false},
        WriteCase{"ARoomNamingAVictimWithTheirLatestMessage", "carl",
                  [](WriteBatch &batch) {
                      // Latest messages are kept apart from message copies, under another path, so
                      // they need a case of their own: a rule that guards only "messages" would
                      // still let carl put a room into ann's list.
                      batch.setDocument("chatrooms/trap", StoreAccessRulesTest::room({"carl", "ann"}));
                      // The document's id is the room's, not the message's: a user has one latest
                      // message per room, and here "trap" would show carl's "m" to ann.
                      batch.setDocument("latest-messages/ann/user-messages/trap",
                                        StoreAccessRulesTest::message("m", "carl"));
                  },
                  false},
        WriteCase{
            "WritesInARoomAreJudgedByTheRoomAsStoredBeforeTheCommit", "carl",
            [](WriteBatch &batch) {
                // carl may create this room, and the copy below goes to himself, so nobody else is
                // touched. The commit is still refused, which shows that the stored room decides
                // even for the writer's own copies.
                batch.setDocument("chatrooms/new", StoreAccessRulesTest::room({"carl", StoreAccessRulesTest::ai()}));
                // A caller must therefore commit the room first and its messages in a later
                // commit. Joining the two makes the whole commit fail, the creation of the room
                // included.
                batch.setDocument("messages/carl/new/m", StoreAccessRulesTest::message("m", "carl"));
            },
            false},
        WriteCase{
            "ACreatorsNewRoomWithTheirOwnRecordInOneCommit", "carl",
            [](WriteBatch &batch) {
                // This is the same creation as in the case before, so the different outcome comes
                // from the second write alone.
                batch.setDocument("chatrooms/new", StoreAccessRulesTest::room({"carl", StoreAccessRulesTest::ai()}));
                // The recording lies under carl's own uid, and his right to write it does not
                // depend on the room. Its "chatId" may thus name a room that the same commit
                // creates, and room and recording can be bound together without a moment in which
                // only one of them exists.
                batch.setDocument("users/carl/recordings/r", {{"chatId", "new"}});
            },
            true},
        // Sharing: an existing participant adds a contact and gives them their
        // copies and action items at once.
        WriteCase{"ParticipantSharesWithCopiesAndItemsInOneCommit", "bob",
                  [](WriteBatch &batch) {
                      // bob takes part in the room as stored, and eve is in his stored contacts,
                      // so both conditions for adding her are met before the commit. eve herself
                      // joins only with this update, and the writes below that reach her are let
                      // through beside it. This is the difference from the cases above, where the
                      // writer had no stored room to stand on.
                      batch.updateDocument(
                          "chatrooms/shared",
                          StoreAccessRulesTest::room({"ann", StoreAccessRulesTest::ai(), "bob", "eve"}));
                      // The copy repeats a message that bob sent and holds himself, under the same
                      // id and with the same sender. Only the holder in the path changes, from bob
                      // to eve.
                      batch.setDocument("messages/eve/shared/fromBob", StoreAccessRulesTest::message("fromBob", "bob"));
                      // "fromBob" is also what the latest messages of ann and bob show for this
                      // room, so eve starts with the same one as they have.
                      batch.setDocument("latest-messages/eve/user-messages/shared",
                                        StoreAccessRulesTest::message("fromBob", "bob"));
                      // "own" is an item bob holds, which he must in order to give a copy of it.
                      // The copy keeps the id and names the giver and the receiver, bob and eve;
                      // ann, though in the room, need not be named.
                      batch.setDocument("users/eve/actionItems/own",
                                        StoreAccessRulesTest::actionItem("own", "shared", {"bob", "eve"}));
                  },
                  true}),
    RowName());

// A query is not refused for the profiles the reader may not see; it leaves them out. The result
// has to match what reading each profile singly would allow, so this test repeats the rules of the
// profile table for whole lists.
TEST_F(StoreAccessRulesTest, ProfileQueriesListOnlyOwnRoomMatesAndTheOwnersWhoListTheReader)
{
    // The checks run once per backend, and store() stands for the backend of the current run. It
    // has to be called inside the lambda; a reference taken before it would keep pointing at one
    // store for both runs.
    onEachBackend([&] {
        // eve is left out of the ids on purpose or not, but it matters for bob below: she lists
        // him, so her profile would be open to him as well if it were asked for.
        const Query everyone = Query("users").whereDocumentIdIn({"ann", "bob", "carl", "dave"});
        const auto profilesFor = [&](const QString &uid) {
            // The rules judge the account acting at the time of the query, so the switch must come
            // before the query is run.
            actAs(uid);
            const QuerySnapshot profiles = runTask(store().getDocuments(everyone));
            QStringList ids;
            for (const DocumentSnapshot &profile : profiles.documents())
                ids.append(profile.id());
            return ids;
        };
        // ann sees herself, bob as her room-mate and carl because he lists her. dave is missing
        // although she lists him, since he removed her. The comparison also covers the order, here
        // by document id.
        EXPECT_EQ(profilesFor("ann"), (QStringList{"ann", "bob", "carl"}));
        EXPECT_EQ(profilesFor("bob"), (QStringList{"ann", "bob"}));
        // carl shares no room with anyone, and nobody lists him since ann removed him. His own
        // entry for ann opens his profile to her, not hers to him.
        EXPECT_EQ(profilesFor("carl"), QStringList{"carl"});
        // dave takes part in no room, yet ann still lists him, and that alone opens her profile.
        EXPECT_EQ(profilesFor("dave"), (QStringList{"ann", "dave"}));
        actAs("carl");
        // Without a filter on ids the query covers all profiles in the collection, and the one
        // left for carl is his own. Leaving out the filter must not widen what a reader gets.
        EXPECT_EQ(runTask(store().getDocuments(Query("users"))).documents().size(), 1u);
    });
}

// ann adds dave, who does not list her, to the room she shares with bob:
// every two of them read each other's profile from then on.
TEST_F(StoreAccessRulesTest, SharingARoomOpensTheProfilesOfAllItsParticipantsAtOnce)
{
    // These are the pairs that nothing connects beforehand. dave reading ann is not among them,
    // because she lists him and her profile is open to him from the start; ann and bob already
    // share a room.
    const std::vector<std::pair<QString, QString>> readerAndOwner{{"ann", "dave"}, {"bob", "dave"}, {"dave", "bob"}};
    onEachBackend([&] {
        for (const auto &[reader, owner] : readerAndOwner) {
            actAs(reader);
            // The refusals are checked first, as otherwise the reads after the update would prove
            // nothing about it. ann is refused too: that she lists dave opens her profile to him,
            // not his to her.
            EXPECT_EQ(errorOf(store().getDocument("users/" + owner)).code(), StoreError::PermissionDenied)
                << reader.toStdString();
        }
        actAs("ann");
        // ann may add dave because he is in her contacts. bob could not, as dave is not in his,
        // yet bob gains the view of dave's profile all the same once they share the room.
        runTask(store().updateDocument("chatrooms/shared", room({"ann", ai(), "bob", "dave"})));
        for (const auto &[reader, owner] : readerAndOwner) {
            actAs(reader);
            // No commit has touched a profile or a contact list in between; the change of the
            // room's participants alone opens the three profiles.
            EXPECT_TRUE(runTask(store().getDocument("users/" + owner)).exists()) << reader.toStdString();
        }
    });
}

// ann's item no longer names bob (her other computer shared it, or an
// earlier version wrote it), bob holds his older copy: sharing again finds
// it, keeps it exactly as it is and names bob in ann's item; a share that
// does not name him finds nothing.
TEST_F(StoreAccessRulesTest, AShareFindsACopyAlreadyHeldAndKeepsItAsItIs)
{
    onEachBackend([&] {
        actAs(QStringLiteral("ann"));
        // This replaces ann's item whole, dropping bob from "sharedWith" and changing the text to
        // "Do it now". bob's copy is not written, so it keeps "Do it", and the two texts tell the
        // copies apart at the end.
        runTask(store().setDocument("users/ann/actionItems/i1",
                                    with(actionItem("i1", "shared", {"ann", ai()}), "text", "Do it now")));
        const auto share = [&](bool namingBob) {
            store::WriteBatch batch = store().batch();
            // createDocument writes only where no document exists, and bob already holds "i1".
            // With setDocument the commit would try to replace his copy, which the rules refuse.
            batch.createDocument("users/bob/actionItems/i1",
                                 with(actionItem("i1", "shared", {"ann", ai(), "bob"}), "text", "Do it now"));
            // The union adds "bob" to the stored list, turning {ann, AI} into {ann, AI, bob}, and
            // the empty field map leaves the rest of the item alone. This update in the same
            // commit is what entitles ann to find bob's copy.
            if (namingBob)
                batch.updateDocument("users/ann/actionItems/i1", {},
                                     {FieldTransform::arrayUnion("sharedWith", Array{Value("bob")})});
            return batch.commit();
        };
        // The refused share must run first. Once the other one has gone through, ann's item names
        // bob, and the state this case is about is gone.
        EXPECT_EQ(errorOf(share(false)).code(), StoreError::PermissionDenied);
        runTask(share(true));
        actAs(QStringLiteral("bob"));
        // bob reads his own copy, as ann may not. "Do it" instead of "Do it now" shows that the
        // successful share left it untouched.
        EXPECT_EQ(runTask(store().getDocument("users/bob/actionItems/i1")).data().at("text"), Value("Do it"));
    });
}

// Where reading a single foreign room is refused, a query over the collection succeeds and leaves
// such rooms out. For bob that hides "annOnly" and "carls".
TEST_F(StoreAccessRulesTest, QueriesSeeOnlyTheRoomsTheUserTakesPartIn)
{
    onEachBackend([&] {
        actAs(QStringLiteral("bob"));
        const QuerySnapshot rooms = runTask(store().getDocuments(Query("chatrooms")));
        // This has to be an ASSERT, because the lines below index the list and would run past its
        // end if a room were missing. It returns from the lambda only, so the checks on the other
        // backend can still run.
        ASSERT_EQ(rooms.documents().size(), 2u);
        EXPECT_EQ(rooms.documents()[0].id(), "shared");
        EXPECT_EQ(rooms.documents()[1].id(), "titled");
        // No value means signed out. The query then ends with an empty list and not with an error,
        // whereas a signed-out read of "chatrooms/shared" itself is refused.
        actAs(std::nullopt);
        EXPECT_TRUE(runTask(store().getDocuments(Query("chatrooms"))).documents().empty());
    });
}

} // namespace
