// The access rules of message copies and latest messages, row by row per
// user (the world of StoreAccessRulesTest.h): nobody puts words in another's
// mouth, neither in a new copy, nor by editing a held copy and passing it on,
// nor as the AI assistant, nor in a latest message.

#include "StoreAccessRulesTest.h"

using namespace quorvel;
using namespace quorvel::store;
using namespace quorvel::test;

namespace {

using T = StoreAccessRulesTest;

// The one-field change shared by the update rows of held copies and AI answers. It touches the
// words and nothing else, so when the same edit is allowed for one user and denied for another,
// the difference lies in who the message belongs to, not in the data written.
const Map edit{{"messageText", "changed"}};

// bob adds his contact eve to "shared" and writes eve's copy of `id`.
WriteCase passingOn(const char *name, const char *id, Map copy, bool allowed)
{
    // The lambda copies `id` and `copy`, since it runs long after this function has returned, and
    // once per backend. It must therefore leave `copy` intact for the next run. Because only the
    // pointer of `id` is kept, pass a string literal.
    return {name, "bob",
            [id, copy](WriteBatch &batch) {
                // The stored room holds ann, the AI and bob. Eve joins in the same commit that
                // gives her the copy. Without this step she would be an outsider to the room, as
                // carl is in NoCopiesForOutsiders, and a denial would say nothing about the copy's
                // content. The summary is written back with the value it already has.
                batch.updateDocument("chatrooms/shared", T::room({"ann", T::ai(), "bob", "eve"}));
                // Eve's copy gets the same id as the one bob holds, which is what ties the two
                // together: "fromAnn" is judged against messages/bob/shared/fromAnn. For "private"
                // bob has nothing under that path, as only ann holds that message, and in annOnly,
                // so there is no stored copy to match.
                batch.setDocument(QStringLiteral("messages/eve/shared/") + id, copy);
            },
            allowed};
}

// `uid` stores an AI message for ann and bob, as the AI reply service does:
// every copy and the room's activity in one commit.
WriteCase fanningOut(const char *name, const char *uid, Map reply, bool allowed)
{
    // `uid` is both the signed-in writer and the one whose right to speak for the AI is tested;
    // the reply's own sender is the AI. Who may write it is decided by the reply's requestedBy
    // field, or by the writer being the room's creator when that field is absent.
    return {name, uid,
            [reply](WriteBatch &batch) {
                // Ann and bob are the human participants of "shared", so each gets a copy and the
                // AI gets none. The world stores no message called "reply", which makes both
                // writes new documents. The name has to agree with the id the rows give to
                // message() and aiReply().
                for (const QString &holder : QStringList{"ann", "bob"})
                    batch.setDocument("messages/" + holder + "/shared/reply", reply);
                // The room update is the same in every row, allowed or not. It passes for bob in
                // ParticipantStoresTheAnswerToTheirRequest and for ann in
                // CreatorStoresAnAnswerNamingNoRequester, so a denied row for either of them can
                // be put down to the reply itself.
                batch.updateDocument("chatrooms/shared", {{"whoRead", Array{T::ai()}}},
                                     {FieldTransform::increment("messageCount", 1)});
            },
            allowed};
}

// No copy named "new" exists in the world, so these rows create one. They are best read in pairs:
// bob's message to ann passes with fromId "bob" and fails with fromId "ann", all else being equal
// except that field. The AI flag needs with(), because message("new", "bob") sets isAI to false by
// itself. For deletions, the holder's own folder is open even for annOnly, where bob takes no
// part, and a path with no document, such as "gone", has no author whose consent could be needed.
INSTANTIATE_TEST_SUITE_P(
    NewCopies, WriteRules,
    ::testing::Values(
        setting("ParticipantSendsOwnMessageToOthers", "bob", "messages/ann/shared/new", T::message("new", "bob"), true),
        setting("NoCopiesForOutsiders", "ann", "messages/carl/shared/new", T::message("new", "ann"), false),
        setting("OutsiderWritesNoCopy", "carl", "messages/carl/shared/new", T::message("new", "carl"), false),
        setting("NoCopyNamesAnotherSender", "bob", "messages/ann/shared/new", T::message("new", "ann"), false),
        setting("NoOwnCopyNamesAnotherSender", "bob", "messages/bob/shared/new", T::message("new", "ann"), false),
        setting("NoHumanMessageIsFlaggedAsTheAis", "bob", "messages/ann/shared/new",
                T::with(T::message("new", "bob"), "isAI", true), false),
        deleting("AuthorDeletesEveryCopy", "bob", "messages/ann/shared/fromBob", true),
        deleting("OthersNeverDeleteTheAuthorsCopies", "bob", "messages/ann/shared/fromAnn", false),
        deleting("HoldersDeleteOwnCopiesOfAnyChat", "bob", "messages/bob/annOnly/old", true),
        deleting("DeletingAMissingCopyChangesNothing", "bob", "messages/ann/shared/gone", true)),
    RowName());

// A holder's own marks are theirs; the words and who they are from are the author's.
INSTANTIATE_TEST_SUITE_P(
    HeldCopies, WriteRules,
    ::testing::Values(
        updating("HolderStarsOwnCopyOfAnothersMessage", "bob", "messages/bob/shared/fromAnn", {{"isStared", true}},
                 true),
        updating("HolderMarksOwnCopyRead", "bob", "messages/bob/shared/fromAi", {{"isRead", true}}, true),
        updating("HolderNamesTheRecordingInOwnCopy", "bob", "messages/bob/shared/fromAi",
                 {{"recordingFileName", "Weekly"}}, true),
        updating("HolderNeverRewritesAnothersMessage", "bob", "messages/bob/shared/fromAnn", edit, false),
        updating("HolderNeverRewritesTheAisMessageOfAnother", "bob", "messages/bob/shared/fromAi", edit, false),
        updating("HolderNeverAddsToAnothersMessage", "bob", "messages/bob/shared/fromAnn", {{"isImage", true}}, false),
        updating("HolderNeverMarksAndRewritesAtOnce", "bob", "messages/bob/shared/fromAnn",
                 {{"isStared", true}, {"messageText", "changed"}}, false),
        updating("AuthorEditsOwnCopy", "bob", "messages/bob/shared/fromBob", edit, true),
        updating("AuthorEditsEveryCopy", "ann", "messages/bob/shared/fromAnn", edit, true),
        updating("AuthorStarsEveryCopy", "ann", "messages/bob/shared/fromAnn", {{"isStared", true}}, true),
        updating("OthersNeverEditTheAuthorsCopies", "bob", "messages/ann/shared/fromAnn", edit, false),
        updating("OthersNeverStarTheAuthorsCopies", "bob", "messages/ann/shared/fromAnn", {{"isStared", true}}, false),
        setting("OthersNeverReplaceTheAuthorsCopies", "bob", "messages/ann/shared/fromAnn",
                T::message("fromAnn", "bob"), false),
        updating("NoEditChangesTheSender", "ann", "messages/bob/shared/fromAnn", {{"fromId", "bob"}}, false),
        updating("NoEditFlagsAMessageAsTheAis", "ann", "messages/bob/shared/fromAnn", {{"isAI", true}}, false),
        updating("NoEditChangesWhoseRequestAnAiMessageAnswers", "bob", "messages/ann/shared/aiForBob",
                 {{"requestedBy", "ann"}}, false)),
    RowName());

// A copy given to another participant is exactly the writer's stored copy.
INSTANTIATE_TEST_SUITE_P(
    PassingOn, WriteRules,
    ::testing::Values(passingOn("PassingOnAnothersMessageAsHeld", "fromAnn", T::message("fromAnn", "ann"), true),
                      passingOn("PassingOnAnAiMessageAsHeld", "fromAi", T::message("fromAi", T::ai()), true),
                      passingOn("PassingOnAnEditedCopyIsRefused", "fromAnn",
                                T::with(T::message("fromAnn", "ann"), "messageText", "Forged"), false),
                      passingOn("PassingOnUnderAnotherSenderIsRefused", "fromBob", T::message("fromBob", "ann"), false),
                      passingOn("PassingOnAnEditedAiMessageIsRefused", "fromAi",
                                T::with(T::message("fromAi", T::ai()), "messageText", "Forged"), false),
                      passingOn("PassingOnWhatTheWriterDoesNotHoldIsRefused", "private", T::message("private", "ann"),
                                false),
                      WriteCase{"EditingTheHeldCopyAndPassingItOnInOneCommitIsRefused", "bob",
                                [](WriteBatch &batch) {
                                    // Still from ann, with only the text changed. Both writes
                                    // below use this one map, so eve's copy equals bob's copy as
                                    // the commit would leave it, but not as it is stored.
                                    const Map forged = T::with(T::message("fromAnn", "ann"), "messageText", "Forged");
                                    // On its own this is already an edit of another's message,
                                    // refused as in HolderNeverRewritesAnothersMessage. Here it
                                    // also tries to provide the matching original for the copy
                                    // that goes to eve.
                                    batch.setDocument("messages/bob/shared/fromAnn", forged);
                                    // Eve has to be a participant by the end of the commit, as in
                                    // passingOn(), or her copy would be refused for that reason
                                    // alone.
                                    batch.updateDocument("chatrooms/shared", T::room({"ann", T::ai(), "bob", "eve"}));
                                    // Compared with the batch's own earlier write this copy would
                                    // match. Compared with the stored text, "Text of fromAnn", it
                                    // does not.
                                    batch.setDocument("messages/eve/shared/fromAnn", forged);
                                },
                                false},
                      WriteCase{"PassedOnCopiesAreJudgedByTheStoredCopyNotTheCommitsOwn", "bob",
                                [](WriteBatch &batch) {
                                    // Starring one's own copy is allowed, as
                                    // HolderStarsOwnCopyOfAnothersMessage shows. This sets the row
                                    // apart from the one before it: the first write is harmless,
                                    // so the denial has to come from eve's copy.
                                    batch.updateDocument("messages/bob/shared/fromAnn", {{"isStared", true}});
                                    // The same room change passes in
                                    // PassingOnAnothersMessageAsHeld, so it is not the cause of
                                    // the denial either.
                                    batch.updateDocument("chatrooms/shared", T::room({"ann", T::ai(), "bob", "eve"}));
                                    // Bob's stored copy has isStared false, while this one says
                                    // true, the value the batch has just given his copy. A check
                                    // that looked at the state after the commit would find them
                                    // equal and let the row through. The expected denial pins the
                                    // comparison to the state before it.
                                    batch.setDocument("messages/eve/shared/fromAnn",
                                                      T::with(T::message("fromAnn", "ann"), "isStared", true));
                                },
                                false}),
    RowName());

// The AI assistant's messages are written by the user whose request they
// answer; one naming nobody counts as the room creator's.
INSTANTIATE_TEST_SUITE_P(
    AiMessages, WriteRules,
    ::testing::Values(
        fanningOut("ParticipantStoresTheAnswerToTheirRequest", "bob", T::aiReply("reply", "bob"), true),
        fanningOut("CreatorStoresAnAnswerNamingNoRequester", "ann", T::message("reply", T::ai()), true),
        fanningOut("NobodyStoresAnAnswerToAnothersRequest", "bob", T::aiReply("reply", "ann"), false),
        fanningOut("OnlyTheCreatorStoresAnAnswerNamingNoRequester", "bob", T::message("reply", T::ai()), false),
        fanningOut("AnAnswerIsFlaggedAsTheAis", "bob", T::with(T::aiReply("reply", "bob"), "isAI", false), false),
        setting("NoAnswerInOnesOwnCopyForAnother", "bob", "messages/bob/shared/reply", T::aiReply("reply", "ann"),
                false),
        setting("OutsiderStoresNoAnswer", "carl", "messages/ann/shared/reply", T::aiReply("reply", "carl"), false),
        updating("RequesterEditsTheAnswerEverywhere", "bob", "messages/ann/shared/aiForBob", edit, true),
        deleting("RequesterDeletesTheAnswerEverywhere", "bob", "messages/ann/shared/aiForBob", true),
        updating("CreatorNeverChangesAnAnswerToAnother", "ann", "messages/bob/shared/aiForBob", edit, false),
        deleting("CreatorNeverDeletesAnAnswerToAnother", "ann", "messages/bob/shared/aiForBob", false),
        deleting("AnAnswerNamingNobodyIsTheCreators", "ann", "messages/bob/shared/fromAi", true),
        deleting("OthersNeverDeleteTheCreatorsAiMessages", "bob", "messages/ann/shared/fromAi", false)),
    RowName());

// Both latest messages show "fromBob", bob's.
INSTANTIATE_TEST_SUITE_P(
    LatestMessages, WriteRules,
    ::testing::Values(
        setting("SenderSetsEveryonesLatest", "ann", "latest-messages/bob/user-messages/shared",
                T::message("new", "ann"), true),
        setting("HolderSetsOwnLatest", "bob", "latest-messages/bob/user-messages/shared", T::message("x", "ann"), true),
        setting("NoLatestNamesAnotherSender", "bob", "latest-messages/ann/user-messages/shared",
                T::message("new", "ann"), false),
        setting("NoLatestForgesTheAi", "bob", "latest-messages/ann/user-messages/shared", T::message("new", T::ai()),
                false),
        setting("OutsiderWritesNoLatest", "carl", "latest-messages/ann/user-messages/shared", T::message("new", "carl"),
                false),
        setting("NoLatestOfAnotherChat", "bob", "latest-messages/ann/user-messages/annOnly", T::message("new", "bob"),
                false),
        // Deleting the latest message puts the one before it back, as held.
        setting("AuthorOfTheLatestPutsBackAnEarlierMessageAsHeld", "bob", "latest-messages/ann/user-messages/shared",
                T::message("fromAnn", "ann"), true),
        setting("AuthorOfTheLatestPutsBackNoEditedMessage", "bob", "latest-messages/ann/user-messages/shared",
                T::with(T::message("fromAnn", "ann"), "messageText", "Forged"), false),
        setting("OnlyTheAuthorOfTheLatestPutsBackAnothersMessage", "ann", "latest-messages/bob/user-messages/shared",
                T::message("fromBob", "bob"), false),
        deleting("AuthorOfTheLatestRemovesIt", "bob", "latest-messages/ann/user-messages/shared", true),
        deleting("OthersNeverRemoveTheLatest", "ann", "latest-messages/bob/user-messages/shared", false),
        deleting("HolderRemovesOwnLatest", "ann", "latest-messages/ann/user-messages/shared", true),
        deleting("HolderDeletesStarredCopy", "ann", "stared-messages/ann/messages/fromAnn", true),
        deleting("OthersNeverTouchStarredCopies", "bob", "stared-messages/ann/messages/fromAnn", false),
        WriteCase{"OneDeniedWriteDeniesTheBatch", "bob",
                  [](WriteBatch &batch) {
                      // Allowed when committed alone: it is the write of
                      // ParticipantSendsOwnMessageToOthers.
                      batch.setDocument("messages/ann/shared/new", T::message("new", "bob"));
                      // Denied when committed alone, as in OthersNeverDeleteTheAuthorsCopies. It
                      // comes after the permitted write, so the row fails if the verdict of the
                      // first write is taken for the whole batch.
                      batch.deleteDocument("messages/ann/shared/fromAnn");
                  },
                  false}),
    RowName());

} // namespace
