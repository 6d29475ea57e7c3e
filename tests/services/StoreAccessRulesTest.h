#pragma once

#include "ChatStoreTest.h"

#include "models/User.h"
#include "platform/store/WriteBatch.h"

#include <functional>
#include <memory>
#include <ostream>

namespace quorvel::test {

// The access rules' world, written through the rules by each user in turn:
//
// - accounts of ann, bob, carl, dave and eve, each signing in with
//   <uid>@example.org, and their profiles with that address, published in
//   the e-mail directory; their contacts, made as the
//   application makes them (a request, accepted by the other in one commit
//   that lists both): ann asked bob, bob asked eve, ann asked dave, carl
//   asked ann; then dave removed ann and ann removed carl, so ann lists dave
//   (without dave listing her) and carl lists ann (without ann listing him);
// - "shared": created by ann with the AI assistant for her recording
//   "annsTalk", then shared with her contact bob;
//   "titled": ann's with the AI assistant, titled, with an empty summary,
//   shared with bob too;
//   "annOnly": ann's with the AI assistant alone; "carls": carl's alone;
// - in "shared", held by ann and bob: "fromAnn", "fromBob", "fromAi" (an AI
//   message naming no requester, stored by ann, the creator) and "aiForBob"
//   (the AI's answer to bob's request, stored by bob); both latest messages
//   show "fromBob"; ann starred "fromAnn";
// - in "annOnly", held by ann: "private";
// - action items: ann's "i1" of "shared", shared with bob too; bob's "own".
//
// Each test runs on the embedded store (whose rules run in this program) and
// then again on the test server (whose SQL rules decide for the account
// connected), in a world built there the same way; see onEachBackend().
class StoreAccessRulesTest : public ChatStoreTest
{
public:
    // The documents of the tables' rows.
    static const QString &ai();
    static store::Map room(const QStringList &participants);
    // A message as every copy of it stores it.
    static store::Map message(const QString &id, const QString &fromId);
    // The AI assistant's answer to `requester`.
    static store::Map aiReply(const QString &id, const QString &requester);
    static store::Map actionItem(const QString &id, const QString &chatId, const QStringList &sharedWith);
    // `uid` as a contact, from their profile in this world.
    static store::Map contact(const QString &uid);
    // A contact request as `uid` makes it from their profile in this world.
    static store::Map request(const QString &uid);
    // `message` with `key` set to `value`.
    static store::Map with(store::Map message, const QString &key, store::Value value);
    // The path of the directory's entry for `address`.
    static QString entryOf(const QString &address);
    // The uids of the world's accounts.
    static const QStringList &users();

protected:
    void SetUp() override;
    void TearDown() override;

    store::DocumentStore &store() override;
    // Runs `check` on the embedded store, then on the test server (when one
    // runs: see TestServer), each time in the world described above.
    void onEachBackend(const std::function<void()> &check);

private:
    void buildWorld();

    std::unique_ptr<store::DocumentStore> m_serverStore; // while checking the server
};

// One row of a table: a commit made as `uid` (nullptr: signed out), and
// whether the rules let it through.
struct WriteCase
{
    const char *name;
    const char *uid;
    std::function<void(store::WriteBatch &)> write;
    bool allowed;
};

void PrintTo(const WriteCase &row, std::ostream *out);

WriteCase setting(const char *name, const char *uid, const char *path, store::Map data, bool allowed);
WriteCase updating(const char *name, const char *uid, const char *path, store::Map fields, bool allowed);
WriteCase deleting(const char *name, const char *uid, const char *path, bool allowed);
// Creates the document where none exists (WriteBatch::createDocument).
WriteCase creating(const char *name, const char *uid, const char *path, store::Map data, bool allowed);
// Sets the directory's entry for `address`.
WriteCase publishing(const char *name, const char *uid, const char *address, store::Map data, bool allowed);

class WriteRules : public StoreAccessRulesTest, public ::testing::WithParamInterface<WriteCase>
{
};

struct ReadCase
{
    const char *name;
    const char *uid; // nullptr: signed out
    const char *path;
    bool allowed;
};

void PrintTo(const ReadCase &row, std::ostream *out);

class ReadRules : public StoreAccessRulesTest, public ::testing::WithParamInterface<ReadCase>
{
};

// Names the instances of a table after their rows.
struct RowName
{
    template<typename Row>
    std::string operator()(const ::testing::TestParamInfo<Row> &info) const
    {
        return info.param.name;
    }
};

} // namespace quorvel::test
