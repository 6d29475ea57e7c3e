// The access rules of the application's collections, row by row: who may read
// and who may write what, signed in as the room's creator ("ann"), another
// participant ("bob"), an outsider ("carl") or nobody.

#include "ChatStoreTest.h"

#include "models/User.h"
#include "platform/store/StoreError.h"

#include <functional>

using namespace quorvel;
using namespace quorvel::store;
using namespace quorvel::test;

namespace {

const QString ai = User::aiAssistant().uid.value();

Map room(const QStringList &participants)
{
    Array ids;
    for (const QString &id : participants)
        ids.emplace_back(id);
    return {{"participantIds", Value(std::move(ids))}, {"summary", "S"}};
}

Map message(const QString &fromId)
{
    return {{"fromId", fromId}, {"messageText", "text"}};
}

Map actionItem(const QString &id, const QString &chatId, const QStringList &sharedWith)
{
    Array shared;
    for (const QString &uid : sharedWith)
        shared.emplace_back(uid);
    return {{"id", id}, {"chatId", chatId}, {"text", "Do it"}, {"sharedWith", Value(std::move(shared))}};
}

// ann created "shared" with the AI and bob, and "annOnly" with the AI alone.
class RulesFixture : public ChatStoreTest
{
protected:
    void SetUp() override
    {
        ChatStoreTest::SetUp();
        actAs(QStringLiteral("bob"));
        WriteBatch bobs = store().batch();
        bobs.setDocument("users/bob", {{"fullName", "Bob"}});
        bobs.setDocument("users/bob/contacts/ann", {{"fullName", "Ann"}});
        bobs.setDocument("users/bob/actionItems/own", actionItem("own", "shared", {"bob"}));
        runTask(bobs.commit());
        actAs(QStringLiteral("ann"));
        WriteBatch anns = store().batch();
        anns.setDocument("users/ann", {{"fullName", "Ann"}});
        anns.setDocument("users/ann/contacts/bob", {{"fullName", "Bob"}});
        anns.setDocument("chatrooms/shared", room({"ann", ai, "bob"}));
        anns.setDocument("chatrooms/annOnly", room({"ann", ai}));
        for (const QString &holder : QStringList{"ann", "bob"}) {
            anns.setDocument("messages/" + holder + "/shared/fromAnn", message("ann"));
            anns.setDocument("messages/" + holder + "/shared/fromAi", message(ai));
            anns.setDocument("latest-messages/" + holder + "/user-messages/shared", message("ann"));
        }
        anns.setDocument("stared-messages/ann/messages/fromAnn", message("ann"));
        anns.setDocument("users/ann/actionItems/i1", actionItem("i1", "shared", {"ann", ai, "bob"}));
        runTask(anns.commit());
        // Each message is stored by its sender.
        actAs(QStringLiteral("bob"));
        WriteBatch bobsMessage = store().batch();
        for (const QString &holder : QStringList{"ann", "bob"})
            bobsMessage.setDocument("messages/" + holder + "/shared/fromBob", message("bob"));
        runTask(bobsMessage.commit());
    }
};

struct ReadCase
{
    const char *name;
    const char *uid; // nullptr: signed out
    const char *path;
    bool allowed;
};

void PrintTo(const ReadCase &row, std::ostream *out)
{
    *out << row.name;
}

class ReadRules : public RulesFixture, public ::testing::WithParamInterface<ReadCase>
{
};

TEST_P(ReadRules, AllowOrDeny)
{
    const ReadCase &row = GetParam();
    actAs(row.uid ? std::optional(QString::fromLatin1(row.uid)) : std::nullopt);
    auto reading = store().getDocument(QString::fromLatin1(row.path));
    if (row.allowed)
        EXPECT_NO_THROW(runTask(std::move(reading)));
    else
        EXPECT_EQ(errorOf(std::move(reading)).code(), StoreError::PermissionDenied);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReadRules,
    ::testing::Values(
        ReadCase{"SignedOutReadsNoProfile", nullptr, "users/ann", false},
        ReadCase{"SignedOutReadsNoRoom", nullptr, "chatrooms/shared", false},
        ReadCase{"AnyoneSignedInReadsAProfile", "carl", "users/ann", true},
        ReadCase{"OwnerReadsOwnContacts", "ann", "users/ann/contacts/bob", true},
        ReadCase{"OthersNeverReadContacts", "bob", "users/ann/contacts/bob", false},
        ReadCase{"OthersNeverReadActionItems", "bob", "users/ann/actionItems/i1", false},
        ReadCase{"ParticipantReadsRoom", "bob", "chatrooms/shared", true},
        ReadCase{"NonParticipantReadsNoRoom", "bob", "chatrooms/annOnly", false},
        ReadCase{"OutsiderReadsNoRoom", "carl", "chatrooms/shared", false},
        ReadCase{"HolderReadsOwnCopy", "bob", "messages/bob/shared/fromAnn", true},
        ReadCase{"ParticipantReadsNoOtherCopy", "bob", "messages/ann/shared/fromAnn", false},
        ReadCase{"HolderReadsOwnLatest", "bob", "latest-messages/bob/user-messages/shared", true},
        ReadCase{"ParticipantReadsNoOtherLatest", "bob", "latest-messages/ann/user-messages/shared", false},
        ReadCase{"OthersReadNoStarredCopy", "bob", "stared-messages/ann/messages/fromAnn", false},
        ReadCase{"UnknownCollectionIsClosed", "ann", "other/x", false}),
    [](const auto &info) { return std::string(info.param.name); });

struct WriteCase
{
    const char *name;
    const char *uid; // nullptr: signed out
    std::function<void(WriteBatch &)> write;
    bool allowed;
};

void PrintTo(const WriteCase &row, std::ostream *out)
{
    *out << row.name;
}

class WriteRules : public RulesFixture, public ::testing::WithParamInterface<WriteCase>
{
};

TEST_P(WriteRules, AllowOrDenyTheWholeCommit)
{
    const WriteCase &row = GetParam();
    actAs(row.uid ? std::optional(QString::fromLatin1(row.uid)) : std::nullopt);
    WriteBatch batch = store().batch();
    row.write(batch);
    if (row.allowed)
        EXPECT_NO_THROW(runTask(batch.commit()));
    else
        EXPECT_EQ(errorOf(batch.commit()).code(), StoreError::PermissionDenied);
}

WriteCase setting(const char *name, const char *uid, const char *path, Map data, bool allowed)
{
    return {name, uid, [path, data](WriteBatch &batch) { batch.setDocument(path, data); }, allowed};
}

WriteCase updating(const char *name, const char *uid, const char *path, Map fields, bool allowed)
{
    return {name, uid, [path, fields](WriteBatch &batch) { batch.updateDocument(path, fields); }, allowed};
}

WriteCase deleting(const char *name, const char *uid, const char *path, bool allowed)
{
    return {name, uid, [path](WriteBatch &batch) { batch.deleteDocument(path); }, allowed};
}

const Map edit{{"messageText", "changed"}};

INSTANTIATE_TEST_SUITE_P(
    Users, WriteRules,
    ::testing::Values(setting("SignedOutWritesNothing", nullptr, "users/ann/contacts/x", {{"a", 1}}, false),
                      updating("OwnerWritesProfile", "ann", "users/ann", {{"fullName", "A"}}, true),
                      updating("OthersNeverWriteAProfile", "bob", "users/ann", {{"fullName", "A"}}, false),
                      setting("OwnerWritesContacts", "ann", "users/ann/contacts/carl", {{"a", 1}}, true),
                      setting("OthersNeverWriteContacts", "bob", "users/ann/contacts/bob", {{"a", 1}}, false),
                      deleting("OthersNeverDeleteContacts", "bob", "users/ann/contacts/bob", false),
                      deleting("OwnerDeletesAccountDocuments", "ann", "messages/ann", true),
                      deleting("OthersNeverDeleteAccountDocuments", "bob", "latest-messages/ann", false)),
    [](const auto &info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    ActionItems, WriteRules,
    ::testing::Values(
        setting("ParticipantSharesItemWithParticipant", "ann", "users/bob/actionItems/i1",
                actionItem("i1", "shared", {"ann", ai, "bob"}), true),
        setting("ShareMustNameBoth", "ann", "users/bob/actionItems/i1", actionItem("i1", "shared", {"ann"}), false),
        setting("ShareMustKeepTheDocumentId", "ann", "users/bob/actionItems/i9",
                actionItem("i1", "shared", {"ann", "bob"}), false),
        setting("ShareOnlyInAChatOfBoth", "ann", "users/bob/actionItems/i2",
                actionItem("i2", "annOnly", {"ann", "bob"}), false),
        setting("OutsiderSharesNothing", "carl", "users/bob/actionItems/i3",
                actionItem("i3", "shared", {"carl", "bob"}), false),
        setting("ShareNeverReplacesAnItemNotSharedWithTheWriter", "ann", "users/bob/actionItems/own",
                actionItem("own", "shared", {"ann", "bob"}), false),
        deleting("OthersNeverDeleteItems", "ann", "users/bob/actionItems/own", false)),
    [](const auto &info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    ChatRooms, WriteRules,
    ::testing::Values(
        setting("CreatorFirstCreates", "carl", "chatrooms/new", room({"carl", ai}), true),
        setting("CreatorMustComeFirst", "carl", "chatrooms/new", room({"ann", "carl"}), false),
        setting("CreatorMustTakePart", "carl", "chatrooms/new", room({"ann", ai}), false),
        updating("ParticipantUpdates", "bob", "chatrooms/shared", {{"summary", "T"}}, true),
        updating("OutsiderNeverUpdates", "carl", "chatrooms/shared", {{"summary", "T"}}, false),
        updating("NonParticipantNeverJoins", "bob", "chatrooms/annOnly", room({"ann", ai, "bob"}), false),
        updating("ParticipantAddsParticipants", "bob", "chatrooms/shared", room({"ann", ai, "bob", "carl"}), true),
        updating("NoParticipantIsDropped", "bob", "chatrooms/shared", room({"ann", "bob"}), false),
        updating("TheCreatorStaysFirst", "bob", "chatrooms/shared", room({"bob", "ann", ai}), false),
        setting("ReplacingKeepsTheRulesOfUpdates", "bob", "chatrooms/shared", room({"bob", ai}), false),
        deleting("RoomsAreNeverDeleted", "ann", "chatrooms/shared", false)),
    [](const auto &info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Messages, WriteRules,
    ::testing::Values(
        setting("ParticipantFansOutNewCopies", "bob", "messages/ann/shared/new", message("bob"), true),
        setting("NoCopiesForOutsiders", "ann", "messages/carl/shared/new", message("ann"), false),
        setting("OutsiderWritesNoCopy", "carl", "messages/carl/shared/new", message("carl"), false),
        updating("HolderEditsOwnCopy", "bob", "messages/bob/shared/fromAnn", edit, true),
        updating("AuthorEditsEveryCopy", "ann", "messages/bob/shared/fromAnn", edit, true),
        updating("OthersNeverEditTheAuthorsCopies", "bob", "messages/ann/shared/fromAnn", edit, false),
        setting("OthersNeverReplaceTheAuthorsCopies", "bob", "messages/ann/shared/fromAnn", message("bob"), false),
        deleting("AuthorDeletesEveryCopy", "bob", "messages/ann/shared/fromBob", true),
        deleting("AiMessagesBelongToTheCreator", "ann", "messages/bob/shared/fromAi", true),
        deleting("OthersNeverDeleteAiMessages", "bob", "messages/ann/shared/fromAi", false),
        deleting("HoldersDeleteOwnCopiesOfAnyChat", "bob", "messages/bob/annOnly/old", true),
        deleting("DeletingAMissingCopyChangesNothing", "bob", "messages/ann/shared/gone", true),
        setting("NoCopyNamesAnotherSender", "bob", "messages/ann/shared/new", message("ann"), false),
        setting("NoOwnCopyNamesAnotherSender", "bob", "messages/bob/shared/new", message("ann"), false),
        setting("AnyParticipantStoresAiReplies", "bob", "messages/ann/shared/new", message(ai), true),
        WriteCase{"PassedOnCopiesKeepTheHeldSender", "bob",
                  [](WriteBatch &batch) {
                      batch.updateDocument("chatrooms/shared", room({"ann", ai, "bob", "carl"}));
                      batch.setDocument("messages/carl/shared/fromBob", message("ann"));
                  },
                  false},
        updating("NoEditChangesTheSender", "bob", "messages/bob/shared/fromAnn", {{"fromId", "bob"}}, false),
        WriteCase{"CopiesForParticipantsAddedInTheSameCommit", "bob",
                  [](WriteBatch &batch) {
                      batch.updateDocument("chatrooms/shared", room({"ann", ai, "bob", "carl"}));
                      batch.setDocument("messages/carl/shared/fromAnn", message("ann"));
                  },
                  true},
        WriteCase{"OneDeniedWriteDeniesTheBatch", "bob",
                  [](WriteBatch &batch) {
                      batch.setDocument("messages/ann/shared/new", message("bob"));
                      batch.deleteDocument("messages/ann/shared/fromAnn");
                  },
                  false},
        setting("ParticipantsFanOutLatest", "bob", "latest-messages/ann/user-messages/shared", message("bob"), true),
        setting("OutsiderWritesNoLatest", "carl", "latest-messages/ann/user-messages/shared", message("carl"), false),
        setting("NoLatestOfAnotherChat", "bob", "latest-messages/ann/user-messages/annOnly", message("bob"), false),
        deleting("HolderDeletesStarredCopy", "ann", "stared-messages/ann/messages/fromAnn", true),
        deleting("OthersNeverTouchStarredCopies", "bob", "stared-messages/ann/messages/fromAnn", false)),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(RulesFixture, QueriesSeeOnlyWhatTheUserMayRead)
{
    actAs(QStringLiteral("bob"));
    const QuerySnapshot rooms = runTask(store().getDocuments(Query("chatrooms")));
    ASSERT_EQ(rooms.documents().size(), 1u);
    EXPECT_EQ(rooms.documents()[0].id(), "shared");
    actAs(std::nullopt);
    EXPECT_TRUE(runTask(store().getDocuments(Query("chatrooms"))).documents().empty());
}

} // namespace
