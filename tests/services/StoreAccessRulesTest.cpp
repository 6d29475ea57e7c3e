/*
 * Builds a small world of users, contacts, rooms and messages, and runs each row of the access
 * tables against it, first in the embedded store and then, when a test server is present, through
 * a store backed by that server. The world is made by ordinary commits of the users themselves, so
 * their order matters: contacts come before rooms, and membership before or together with copies.
 * store() decides which backend is meant, which lets the same building and checking code serve
 * both. The row factories only record a write; it is carried out when the test calls it with a
 * fresh batch.
 */
#include "StoreAccessRulesTest.h"

#include "models/DocumentWriter.h"
#include "models/StorePaths.h"
#include "platform/store/StoreError.h"
#include "services/EmailDirectory.h"
#include "support/TestServer.h"

namespace quorvel::test {

// Kept in a static, so the returned reference stays valid for the whole run.
const QString &StoreAccessRulesTest::ai()
{
    static const QString uid = User::aiAssistant().uid.value();
    return uid;
}

store::Map StoreAccessRulesTest::room(const QStringList &participants)
{
    return DocumentWriter().set("participantIds", participants).set("summary", "S").take();
}

// Equal arguments give equal maps, which the passing-on rows rely on to reproduce a stored copy.
// isAI follows from the sender, so a row that needs the two to disagree has to override it through
// with(). chatId is "shared" even for the message kept in annOnly.
store::Map StoreAccessRulesTest::message(const QString &id, const QString &fromId)
{
    return {{"id", id},
            {"chatId", "shared"},
            {"fromId", fromId},
            {"isAI", fromId == ai()},
            {"messageText", "Text of " + id},
            {"isStared", false}};
}

// Without requestedBy, as from message() alone, an AI message counts as the room creator's.
store::Map StoreAccessRulesTest::aiReply(const QString &id, const QString &requester)
{
    return with(message(id, ai()), "requestedBy", requester);
}

store::Map StoreAccessRulesTest::actionItem(const QString &id, const QString &chatId, const QStringList &sharedWith)
{
    return DocumentWriter()
        .set("id", id)
        .set("chatId", chatId)
        .set("text", "Do it")
        .set("sharedWith", sharedWith)
        .take();
}

store::Map StoreAccessRulesTest::contact(const QString &uid)
{
    return {{"uid", uid}, {"email", uid + "@example.org"}, {"fullName", ""}, {"profileImageUrl", ""}};
}

store::Map StoreAccessRulesTest::request(const QString &uid)
{
    return {{"id", uid},
            {"fromId", uid},
            {"fromEmail", uid + "@example.org"},
            {"fromName", ""},
            {"fromProfileImageUrl", ""},
            {"status", "pending"}};
}

// Works on its own copy of the map and adds the key or replaces its value, so calls can be nested.
store::Map StoreAccessRulesTest::with(store::Map message, const QString &key, store::Value value)
{
    message[key] = std::move(value);
    return message;
}

// The world and publishing() both take the path from here, so a row reaches the very entry that
// buildWorld() wrote.
QString StoreAccessRulesTest::entryOf(const QString &address)
{
    return StorePaths::emailDirectoryEntry(EmailDirectory::key(address));
}

// The accounts must exist before buildWorld() acts as them. No server store is set yet, so this
// first world goes into the embedded one.
void StoreAccessRulesTest::SetUp()
{
    ChatStoreTest::SetUp();
    // The test server's accounts sign in with the same addresses.
    for (const QString &uid : users())
        addAccount(uid, uid + "@example.org");
    buildWorld();
}

const QStringList &StoreAccessRulesTest::users()
{
    static const QStringList uids{"ann", "bob", "carl", "dave", "eve"};
    return uids;
}

void StoreAccessRulesTest::TearDown()
{
    // Released before the base fixture is torn down, because its database file lies in
    // dataFolder().
    m_serverStore.reset();
    ChatStoreTest::TearDown();
}

store::DocumentStore &StoreAccessRulesTest::store()
{
    return m_serverStore ? *m_serverStore : ChatStoreTest::store();
}

// `check` may run twice, so it has to be repeatable and must call store() itself each time instead
// of holding on to an earlier reference.
void StoreAccessRulesTest::onEachBackend(const std::function<void()> &check)
{
    {
        SCOPED_TRACE("embedded store");
        check();
    }
    TestServer *server = TestServer::instance();
    if (!server)
        return; // a suite started by hand, without the test server
    SCOPED_TRACE("server");
    // The server instance is shared between tests, so what earlier rows wrote has to go before the
    // world is built again.
    server->clear();
    // From this assignment on store() returns the server store. It has to come before
    // buildWorld(), which would otherwise write to the embedded store a second time.
    m_serverStore =
        std::make_unique<store::DocumentStore>(dataFolder() + QStringLiteral("/server-store.sqlite"),
                                               store::DocumentStore::serverBackend(server->accountLogins()));
    buildWorld();
    check();
}

void StoreAccessRulesTest::buildWorld()
{
    // The user is switched before the batch is made, and each commit is finished before the next
    // begins, since later ones build on what is stored.
    const auto commitAs = [this](const QString &uid, const std::function<void(store::WriteBatch &)> &write) {
        actAs(uid);
        store::WriteBatch batch = store().batch();
        write(batch);
        runTask(batch.commit());
    };
    // Each publishes their address, as the application does.
    for (const QString &uid : users())
        commitAs(uid, [&](store::WriteBatch &batch) {
            batch.setDocument("users/" + uid, {{"email", uid + "@example.org"}});
            batch.setDocument(entryOf(uid + "@example.org"), {{"uid", uid}});
        });
    // Contacts as the application makes them: a request, then its acceptance.
    const auto befriend = [&](const QString &asker, const QString &accepter) {
        // The request lies with the accepter under the asker's uid: for ann asking bob,
        // users/bob/contact-requests/ann.
        const QString requestPath = "users/" + accepter + "/contact-requests/" + asker;
        commitAs(asker, [&](store::WriteBatch &batch) { batch.setDocument(requestPath, request(asker)); });
        // The accepter writes both contact lists, the asker's included, in the commit that accepts
        // the request. The request has to be stored by then, as this updates it.
        commitAs(accepter, [&](store::WriteBatch &batch) {
            batch.updateDocument(requestPath, {{"status", "accepted"}});
            batch.setDocument("users/" + accepter + "/contacts/" + asker, contact(asker));
            batch.setDocument("users/" + asker + "/contacts/" + accepter, contact(accepter));
        });
    };
    befriend("ann", "bob");
    befriend("bob", "eve");
    befriend("ann", "dave");
    befriend("carl", "ann");
    // Each listed on one side only: the other has removed them.
    commitAs("dave", [&](store::WriteBatch &batch) { batch.deleteDocument("users/dave/contacts/ann"); });
    // What remains is ann listing dave but not the reverse, and carl listing ann but not the
    // reverse.
    commitAs("ann", [&](store::WriteBatch &batch) { batch.deleteDocument("users/ann/contacts/carl"); });
    commitAs("carl", [&](store::WriteBatch &batch) { batch.setDocument("chatrooms/carls", room({"carl"})); });
    // The rooms start with ann and the AI only; bob joins in her next commit.
    commitAs("ann", [&](store::WriteBatch &batch) {
        batch.setDocument("chatrooms/shared", with(room({"ann", ai()}), "recordingId", "annsTalk"));
        batch.setDocument("chatrooms/annOnly", room({"ann", ai()}));
        batch.setDocument("chatrooms/titled", with(with(room({"ann", ai()}), "chatTitle", "Ann's"), "summary", ""));
    });
    commitAs("ann", [&](store::WriteBatch &batch) {
        batch.setDocument("messages/ann/annOnly/private", message("private", "ann"));
        // Bob becomes a participant in the same commit that hands him his copies.
        batch.updateDocument("chatrooms/shared", room({"ann", ai(), "bob"}));
        // Only the participants are named here, because room() would also put "S" over the summary
        // this room was given.
        batch.updateDocument("chatrooms/titled", {{"participantIds", store::Array{"ann", ai(), "bob"}}});
        for (const QString &holder : QStringList{"ann", "bob"}) {
            batch.setDocument("messages/" + holder + "/shared/fromAnn", message("fromAnn", "ann"));
            // Names no requester, so ann may write it as the room's creator.
            batch.setDocument("messages/" + holder + "/shared/fromAi", message("fromAi", ai()));
        }
        batch.setDocument("stared-messages/ann/messages/fromAnn", message("fromAnn", "ann"));
        batch.setDocument("users/ann/actionItems/i1", actionItem("i1", "shared", {"ann", ai(), "bob"}));
        batch.setDocument("users/bob/actionItems/i1", actionItem("i1", "shared", {"ann", ai(), "bob"}));
    });
    commitAs("bob", [&](store::WriteBatch &batch) {
        batch.setDocument("users/bob/actionItems/own", actionItem("own", "shared", {"bob"}));
        for (const QString &holder : QStringList{"ann", "bob"}) {
            batch.setDocument("messages/" + holder + "/shared/fromBob", message("fromBob", "bob"));
            // Bob has to write this himself, as it answers his request.
            batch.setDocument("messages/" + holder + "/shared/aiForBob", aiReply("aiForBob", "bob"));
            batch.setDocument("latest-messages/" + holder + "/user-messages/shared", message("fromBob", "bob"));
        }
    });
    // Signs out, so that no row runs as the last user of the world by accident.
    actAs(std::nullopt);
}

// GoogleTest finds this overload by the argument's type and shows the row's name in place of its
// raw bytes.
void PrintTo(const WriteCase &row, std::ostream *out)
{
    *out << row.name;
}

void PrintTo(const ReadCase &row, std::ostream *out)
{
    *out << row.name;
}

WriteCase setting(const char *name, const char *uid, const char *path, store::Map data, bool allowed)
{
    // `data` is captured by value and passed on unmoved, since the write runs once per backend.
    // `path` stays a bare pointer, so it must be a literal.
    return {name, uid, [path, data](store::WriteBatch &batch) { batch.setDocument(path, data); }, allowed};
}

WriteCase updating(const char *name, const char *uid, const char *path, store::Map fields, bool allowed)
{
    return {name, uid, [path, fields](store::WriteBatch &batch) { batch.updateDocument(path, fields); }, allowed};
}

WriteCase publishing(const char *name, const char *uid, const char *address, store::Map data, bool allowed)
{
    return {name, uid,
            [address, data](store::WriteBatch &batch) {
                batch.setDocument(StoreAccessRulesTest::entryOf(QString::fromLatin1(address)), data);
            },
            allowed};
}

WriteCase deleting(const char *name, const char *uid, const char *path, bool allowed)
{
    return {name, uid, [path](store::WriteBatch &batch) { batch.deleteDocument(path); }, allowed};
}

WriteCase creating(const char *name, const char *uid, const char *path, store::Map data, bool allowed)
{
    return {name, uid, [path, data](store::WriteBatch &batch) { batch.createDocument(path, data); }, allowed};
}

TEST_P(WriteRules, AllowOrDenyTheWholeCommit)
{
    const WriteCase &row = GetParam();
    onEachBackend([&] {
        // A null uid stands for nobody being signed in.
        actAs(row.uid ? std::optional(QString::fromLatin1(row.uid)) : std::nullopt);
        store::WriteBatch batch = store().batch();
        row.write(batch);
        // A denied row needs exactly PermissionDenied; a commit failing for some other reason does
        // not satisfy it.
        if (row.allowed)
            EXPECT_NO_THROW(runTask(batch.commit()));
        else
            EXPECT_EQ(errorOf(batch.commit()).code(), store::StoreError::PermissionDenied);
    });
}

TEST_P(ReadRules, AllowOrDeny)
{
    const ReadCase &row = GetParam();
    onEachBackend([&] {
        actAs(row.uid ? std::optional(QString::fromLatin1(row.uid)) : std::nullopt);
        // The read is started once and then moved into whichever branch awaits it.
        auto reading = store().getDocument(QString::fromLatin1(row.path));
        if (row.allowed)
            EXPECT_NO_THROW(runTask(std::move(reading)));
        else
            EXPECT_EQ(errorOf(std::move(reading)).code(), store::StoreError::PermissionDenied);
    });
}

} // namespace quorvel::test
