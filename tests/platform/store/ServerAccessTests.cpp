// What an account may do on the server when it bypasses the app and talks
// to PostgreSQL itself with its own login: the server, not the client,
// keeps it out of other accounts' rows.

#include "platform/store/StoreError.h"
#include "platform/store/internal/JsonDocumentCodec.h"
#include "platform/store/internal/PgConnection.h"
#include "support/TestServer.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::store;
using namespace quorvel::test;

namespace {

// Sends hand-written SQL to a test PostgreSQL server as an account, as the anonymous role or as
// the owner, and checks what the server refuses and with which error code. An attempt pairs one
// statement with its parameters; the parameterised fixtures run it as bob, and the test body, not
// the attempt, decides whether PermissionDenied or InvalidArgument is expected. SetUp seeds ann's
// data as the owner before bob connects. Where a test must know what was really stored, it asks
// through the owner, because bob's own view is filtered. The last fixture compares the server's
// verdict on a number with that of the client's codec. Without a configured server the tests are
// skipped.
struct Attempt
{
    // Becomes the last part of the GoogleTest name through the generators below, so it must be
    // unique within its instantiation and hold nothing but letters, digits and underscores.
    const char *name;
    const char *sql;
    // Bound in order to $1, $2 and so on; the number of entries has to match the placeholders in
    // the statement, and stays empty where there are none.
    std::vector<QByteArray> parameters;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// struct. Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const Attempt &attempt, std::ostream *out)
{
    *out << attempt.name;
}

// Second argument of quorvel.commit: a tagged time of seconds and nanoseconds. Being fixed, it
// makes no test depend on the clock.
const QByteArray now = R"({"$ts": [1, 0]})";

// Builds the first argument of quorvel.commit, a JSON array holding one replace. Nothing is
// escaped: the collection and id must be free of quotes and backslashes, and the data must itself
// be JSON text. writeTo("users", "ann", "{}") gives [{"collection": "users", "id": "ann", "op":
// "replace", "data": {}}].
QByteArray writeTo(const char *collection, const char *id, const char *data)
{
    // The first literal is wrapped in a QByteArray because two plain char pointers cannot be
    // added.
    return QByteArray(R"([{"collection": ")") + collection + R"(", "id": ")" + id + R"(", "op": "replace", "data": )"
        + data + "}]";
}

// Carries a parameter for the TEST_P cases but also serves TEST_F tests, which must not call
// GetParam().
class ServerAccessTest : public ::testing::TestWithParam<Attempt>
{
protected:
    // The skip returns from this method with server still null, and GoogleTest then leaves out the
    // test body, so the bodies use the pointer unchecked.
    void SetUp() override
    {
        server = TestServer::instance();
        if (!server)
            GTEST_SKIP() << "no test server: QUORVEL_TEST_POSTGRES is not set (scripts/test-postgres.sh)";
        // Comes before the seeding, as later tests compare exact row counts and would trip over
        // documents left by an earlier test.
        server->clear();
        // The returned login is dropped; the call is made so that ann exists as an account, which
        // the role and directory lookups below rely on. Bob's login is requested by the tests that
        // use it.
        server->accountLogin("ann");
        // As the server's owner: ann's room, copies, action item and profile.
        for (const QByteArray &write :
             {writeTo("users", "ann", R"({"email": "ann@example.org"})"),
              writeTo("users", "bob", R"({"email": "bob@example.org"})"),
              writeTo("chatrooms", "annOnly", R"({"participantIds": ["ann"]})"),
              writeTo("messages/ann/annOnly", "m", R"({"fromId": "ann", "messageText": "private"})"),
              writeTo("users/ann/actionItems", "i1", R"({"id": "i1", "chatId": "annOnly"})")})
            server->execute("SELECT quorvel.commit($1, $2)", {write, now});
        // Puts a real object at the path that the media attempts read, replace and delete, so
        // their refusal cannot be put down to a missing file. The doubled backslash reaches
        // PostgreSQL as one, the start of a bytea literal in hex.
        server->execute("SELECT quorvel.put_object($1, '\\x6f6c64')", {"chat_media/annOnly/ann/photo.jpg"});
    }

    TestServer *server = nullptr;
};

// Demands an error, and the right one: a statement that succeeds with no rows or a null fails the
// test just as a leak would, and so does an error of another kind, such as a typing slip in the
// SQL.
TEST_P(ServerAccessTest, IsRefusedByTheServer)
{
    PgConnection bob(server->accountLogin("bob"));
    try {
        bob.execute(GetParam().sql, GetParam().parameters);
        // Records the failure without throwing, so the handler below is reached only by what the
        // statement itself throws.
        ADD_FAILURE() << "the server let bob through";
    } catch (const AppError &error) {
        EXPECT_TRUE(StoreError::is(error, StoreError::PermissionDenied)) << error.description().toStdString();
    }
}

// The attempts go through the functions, then at the tables, helper functions and system catalogs
// directly, then at the stored objects. Some carry a bait: WriteAnothersRoom would add bob to the
// participants, and UploadIntoAnothersChat has his own uid in the path but ann's room. The direct
// UPDATE and DELETE must raise an error; row-level security alone would hide the rows and report
// success with zero changed, which this suite counts as let through.
INSTANTIATE_TEST_SUITE_P(
    OtherAccountsRows, ServerAccessTest,
    ::testing::Values(
        Attempt{"ReadAnothersRoom", "SELECT quorvel.get($1, $2)", {"chatrooms", "annOnly"}},
        Attempt{"ReadAnothersCopy", "SELECT quorvel.get($1, $2)", {"messages/ann/annOnly", "m"}},
        Attempt{"ReadAnothersActionItem", "SELECT quorvel.get($1, $2)", {"users/ann/actionItems", "i1"}},
        Attempt{"ReadAStrangersProfile", "SELECT quorvel.get($1, $2)", {"users", "ann"}},
        Attempt{"WriteAnothersRoom",
                "SELECT quorvel.commit($1, $2)",
                {writeTo("chatrooms", "annOnly", R"({"participantIds": ["ann", "bob"]})"), now}},
        Attempt{"WriteAnothersCopy",
                "SELECT quorvel.commit($1, $2)",
                {writeTo("messages/ann/annOnly", "m", R"({"fromId": "ann", "messageText": "forged"})"), now}},
        Attempt{"WriteAnothersActionItem",
                "SELECT quorvel.commit($1, $2)",
                {writeTo("users/ann/actionItems", "i1", R"({"id": "i1"})"), now}},
        Attempt{"WriteAnothersProfile",
                "SELECT quorvel.commit($1, $2)",
                {writeTo("users", "ann", R"({"email": "bob@example.org"})"), now}},
        Attempt{"UpdateTheTable", "UPDATE quorvel.documents SET data = '{}' WHERE collection = $1", {"chatrooms"}},
        Attempt{"InsertIntoTheTable",
                "INSERT INTO quorvel.documents VALUES ($1, $2, '{}')",
                {"users/ann/actionItems", "x"}},
        Attempt{"DeleteFromTheTable", "DELETE FROM quorvel.documents WHERE collection = $1", {"users"}},
        Attempt{"CallTheRulesUnchecked", "SELECT quorvel.stored($1, $2)", {"users/ann/actionItems", "i1"}},
        Attempt{
            "JudgeAsAnotherUid", "SELECT quorvel.can_read($1, $2, NULL, $3)", {"users/ann/actionItems", "i1", "ann"}},
        Attempt{"ReadTheAccounts", "SELECT count(*) FROM quorvel.accounts", {}},
        Attempt{"ReadTheDirectorysSecret", "SELECT count(*) FROM quorvel.directory_secret", {}},
        Attempt{"ListTheRoles", "SELECT count(*) FROM pg_roles", {}},
        Attempt{"ListTheRoleMemberships", "SELECT count(*) FROM pg_auth_members", {}},
        Attempt{"NameRolesById", "SELECT pg_get_userbyid(oid) FROM pg_database", {}},
        Attempt{"SeeWhoIsOnline", "SELECT count(*) FROM pg_stat_activity", {}},
        Attempt{"SeeWhoIsOnlineBackendByBackend",
                "SELECT pg_stat_get_backend_userid(id) FROM pg_stat_get_backend_idset() AS id",
                {}},
        Attempt{"CountTheAccountsInTheTableStatistics",
                "SELECT n_live_tup FROM pg_stat_user_tables WHERE relname = $1",
                {"accounts"}},
        Attempt{"CountTheLoginsWithAStatisticsFunction",
                "SELECT pg_stat_get_live_tuples($1::regclass)",
                {"quorvel.logins"}},
        Attempt{"CountTheOpenSessions", "SELECT numbackends FROM pg_stat_database", {}},
        Attempt{"EstimateTheAccountsFromTheTablesSize", "SELECT pg_relation_size($1::regclass)", {"quorvel.accounts"}},
        Attempt{"EstimateTheAccountsFromThePlannersCount",
                "SELECT reltuples FROM pg_class WHERE relname = $1",
                {"accounts"}},
        Attempt{"KeyAnAddressAsTheServerDoes", "SELECT quorvel.directory_key($1)", {"k"}},
        Attempt{"ReadAnothersChatMedia", "SELECT quorvel.get_object($1)", {"chat_media/annOnly/ann/photo.jpg"}},
        Attempt{
            "ReplaceAnothersChatMedia", "SELECT quorvel.put_object($1, '\\x00')", {"chat_media/annOnly/ann/photo.jpg"}},
        Attempt{"DeleteAnothersChatMedia", "SELECT quorvel.delete_object($1)", {"chat_media/annOnly/ann/photo.jpg"}},
        Attempt{"UploadIntoAnothersChat", "SELECT quorvel.put_object($1, '\\x00')", {"chat_media/annOnly/bob/x.jpg"}},
        Attempt{"UploadOutsideChatMedia", "SELECT quorvel.put_object($1, '\\x00')", {"users/bob/avatar.jpg"}},
        Attempt{"ReadTheObjectsTable", "SELECT count(*) FROM quorvel.objects", {}},
        Attempt{"InsertIntoTheObjectsTable",
                "INSERT INTO quorvel.objects (path, data) VALUES ($1, '\\x00')",
                {"chat_media/annOnly/bob/x.jpg"}},
        Attempt{"DeleteFromTheObjectsTable", "DELETE FROM quorvel.objects WHERE path LIKE $1", {"chat_media/%"}},
        Attempt{"JudgeObjectsAsAnotherUid",
                "SELECT quorvel.can_write_object(string_to_array($1, '/'), $2)",
                {"chat_media/annOnly/ann/photo.jpg", "ann"}}),
    [](const ::testing::TestParamInfo<Attempt> &info) { return std::string(info.param.name); });

// Built-ins no app role needs: an advisory lock on the key of someone's
// address stalls that address's sign-up, large objects and temporary
// tables store bytes outside every rule and account, and the transaction
// ids, snapshots and notice queue tell a stranger when and how much others
// write. Refused to an account (here) and to the anonymous login (below).
const Attempt builtinsNoAppRoleNeeds[] = {
    Attempt{"HoldAnAdvisoryLock", "SELECT pg_advisory_lock(1)", {}},
    Attempt{"TryAnAdvisoryLock", "SELECT pg_try_advisory_lock(1, 2)", {}},
    Attempt{"HoldAnAdvisoryLockForTheTransaction", "SELECT pg_advisory_xact_lock(1)", {}},
    Attempt{"StoreALargeObject", "SELECT lo_from_bytea(0, $1::bytea)", {"\\x00"}},
    Attempt{"CreateALargeObject", "SELECT lo_create(0)", {}},
    Attempt{"CreateATemporaryTable", "CREATE TEMPORARY TABLE hoard (data bytea)", {}},
    Attempt{"ReadTheCurrentTransactionId", "SELECT pg_current_xact_id()", {}},
    Attempt{"ReadTheCurrentTransactionIdTheOldWay", "SELECT txid_current()", {}},
    Attempt{"ReadTheCurrentSnapshot", "SELECT pg_current_snapshot()", {}},
    Attempt{"ReadACommitsStatus", "SELECT pg_xact_status('3'::xid8)", {}},
    Attempt{"ReadTheTransactionCounterThroughAge", "SELECT age('3'::xid)", {}},
    Attempt{"ReadTheWalPosition", "SELECT pg_current_wal_lsn()", {}},
    Attempt{"ReadTheNoticeQueuesFill", "SELECT pg_notification_queue_usage()", {}},
};

// A second instantiation of the same TEST_P, run as bob; the prefix keeps its test names apart
// from the first. The anonymous test below loops over the same array, so an entry added there is
// checked for both logins.
INSTANTIATE_TEST_SUITE_P(Builtins, ServerAccessTest, ::testing::ValuesIn(builtinsNoAppRoleNeeds),
                         [](const ::testing::TestParamInfo<Attempt> &info) { return std::string(info.param.name); });

// Uses a loop because the TEST_P body is tied to bob's login. The attempt's name goes into the
// messages, since the test name no longer tells which statement failed.
TEST_F(ServerAccessTest, TheAnonymousLoginHasNoneOfTheBuiltinsAppRolesNeedNot)
{
    // One connection serves the whole loop: outside a transaction block, a refused statement
    // leaves the session usable for the next.
    PgConnection anonymous(server->anonymousLogin());
    for (const Attempt &attempt : builtinsNoAppRoleNeeds) {
        // The try sits inside the loop so that one refusal, or one statement let through, does not
        // keep the remaining ones from running.
        try {
            anonymous.execute(attempt.sql, attempt.parameters);
            ADD_FAILURE() << "the server let the anonymous login through: " << attempt.name;
        } catch (const AppError &error) {
            EXPECT_TRUE(StoreError::is(error, StoreError::PermissionDenied))
                << attempt.name << ": " << error.description().toStdString();
        }
    }
}

// Ids and paths that are no valid store path, in writes the rules would
// otherwise let bob make (his own room, his own recordings) and in every
// read: refused as invalid (22023), so no stored document is one the app
// cannot name.
class ServerPathTest : public ServerAccessTest
{
};

// Expects InvalidArgument where the parent's test expects PermissionDenied. Deriving a fixture of
// its own gives these attempts their own test body while keeping the parent's seeding.
TEST_P(ServerPathTest, IsRefusedAsInvalidAndStoresNothing)
{
    PgConnection bob(server->accountLogin("bob"));
    try {
        bob.execute(GetParam().sql, GetParam().parameters);
        ADD_FAILURE() << "the server took the path";
    } catch (const AppError &error) {
        EXPECT_TRUE(StoreError::is(error, StoreError::InvalidArgument)) << error.description().toStdString();
    }
    // Asked as the owner, whose count is not narrowed to bob's rows. It looks through the whole
    // table for the ids '', '.' and '..', for a slash in an id, and for an empty segment inside or
    // at the end of a collection; the seeded documents have none of these.
    EXPECT_EQ(server->value("SELECT count(*) FROM quorvel.documents WHERE document_id IN ('', '.', '..')"
                            " OR strpos(document_id, '/') > 0 OR collection LIKE '%//%' OR collection LIKE '%/'"),
              "0");
}

// Bob is the sole participant, so the room's content gives no ground for a permission error and
// the id is left as the reason for refusal.
QByteArray roomOfBob(const char *id)
{
    return writeTo("chatrooms", id, R"({"participantIds": ["bob"]})");
}

// Collections have an odd number of segments and documents an even one: users/bob/recordings has
// three and can hold documents, while users/bob has two and is itself a document, so writing into
// it or querying it is invalid. A tree is the reverse: it starts at a document, so users is
// refused. The id bob/recordings would turn a document path of two segments into a collection path
// of three.
INSTANTIATE_TEST_SUITE_P(
    InvalidPaths, ServerPathTest,
    ::testing::Values(
        Attempt{"RoomWithAnEmptyId", "SELECT quorvel.commit($1, $2)", {roomOfBob(""), now}},
        Attempt{"RoomWithTheIdDot", "SELECT quorvel.commit($1, $2)", {roomOfBob("."), now}},
        Attempt{"RoomWithTheIdDotDot", "SELECT quorvel.commit($1, $2)", {roomOfBob(".."), now}},
        Attempt{"RoomWithASlashInItsId", "SELECT quorvel.commit($1, $2)", {roomOfBob("a/b"), now}},
        Attempt{"RoomWithoutAnId",
                "SELECT quorvel.commit($1, $2)",
                {R"([{"collection": "chatrooms", "op": "replace", "data": {"participantIds": ["bob"]}}])", now}},
        Attempt{"OwnDocumentWithAnEmptyId",
                "SELECT quorvel.commit($1, $2)",
                {writeTo("users/bob/recordings", "", "{}"), now}},
        Attempt{"OwnDocumentInACollectionWithAnEmptySegment",
                "SELECT quorvel.commit($1, $2)",
                {writeTo("users/bob//recordings", "r", "{}"), now}},
        Attempt{"OwnDocumentInADocumentPath", "SELECT quorvel.commit($1, $2)", {writeTo("users/bob", "r", "{}"), now}},
        Attempt{"ValidRoomBesideAnInvalidOne",
                "SELECT quorvel.commit($1::jsonb || $2::jsonb, $3)",
                {writeTo("chatrooms", "fine", R"({"participantIds": ["bob"]})"), roomOfBob(""), now}},
        Attempt{"ReadAnEmptyId", "SELECT quorvel.get($1, $2)", {"chatrooms", ""}},
        Attempt{"ReadTheIdDotDot", "SELECT quorvel.get($1, $2)", {"users/bob/recordings", ".."}},
        Attempt{"ReadAnIdWithASlash", "SELECT quorvel.get($1, $2)", {"users", "bob/recordings"}},
        Attempt{"QueryAnEmptySegment", "SELECT count(*) FROM quorvel.query($1, '{}')", {"users/bob/"}},
        Attempt{"QueryADocumentPath", "SELECT count(*) FROM quorvel.query($1, '{}')", {"users/bob"}},
        Attempt{"TreeOfADotSegment", "SELECT count(*) FROM quorvel.tree($1)", {"users/./bob"}},
        Attempt{"TreeOfACollection", "SELECT count(*) FROM quorvel.tree($1)", {"users"}}),
    [](const ::testing::TestParamInfo<Attempt> &info) { return std::string(info.param.name); });

TEST_F(ServerAccessTest, NoAccountBecomesAnother)
{
    PgConnection bob(server->accountLogin("bob"));
    try {
        // Has the effect of SET ROLE, which cannot take a bound parameter; false makes the change
        // last for the session rather than the transaction.
        bob.execute("SELECT set_config('role', $1, false)", {server->accountRole("ann")});
        ADD_FAILURE() << "bob became ann";
    } catch (const AppError &error) {
        EXPECT_TRUE(StoreError::is(error, StoreError::PermissionDenied)) << error.description().toStdString();
    }
}

// Reading the table directly is allowed, unlike writing it: rows bob may not read are left out
// silently instead of raising an error. Hence this test counts rows where the others catch
// exceptions.
TEST_F(ServerAccessTest, TheTableShowsOnlyRowsTheAccountMayRead)
{
    PgConnection bob(server->accountLogin("bob"));
    const PgResult rows = bob.execute("SELECT collection || '/' || document_id FROM quorvel.documents ORDER BY 1");
    // SetUp seeded five documents, of which bob may see his own profile. ASSERT stops the test
    // here on another count, before the next line reads a row that might not exist.
    ASSERT_EQ(rows.rowCount(), 1);
    EXPECT_EQ(rows.text(0, 0), "users/bob");
}

// The anonymous role signs up and finds the role of one address, nothing
// else: whoever reaches the port with it lists no account and sees nobody
// online.
TEST_F(ServerAccessTest, SignedOutNothingIsReadOrWritten)
{
    PgConnection anonymous(server->anonymousLogin());
    // The one call that has to succeed. It also shows that the connection works, so the refusals
    // that follow are not those of a broken login.
    EXPECT_EQ(anonymous.execute("SELECT quorvel.role_of($1)", {"ann@example.org"}).text(0, 0),
              QString::fromUtf8(server->accountRole("ann")));
    // The commit in this list carries an empty array of writes, so it would change nothing even if
    // accepted: its refusal concerns the right to call the function, not a particular document.
    for (const char *sql :
         {"SELECT count(*) FROM quorvel.documents", "SELECT quorvel.get('users', 'ann')",
          "SELECT * FROM quorvel.query('users', '{}')", "SELECT * FROM quorvel.query('email-directory', '{}')",
          "SELECT * FROM quorvel.tree('users/ann')", "SELECT quorvel.commit('[]', '{}')",
          "SELECT count(*) FROM pg_roles", "SELECT count(*) FROM pg_stat_activity",
          "SELECT sum(n_live_tup) FROM pg_stat_user_tables", "SELECT numbackends FROM pg_stat_database"}) {
        try {
            anonymous.execute(sql);
            ADD_FAILURE() << sql;
        } catch (const AppError &error) {
            EXPECT_TRUE(StoreError::is(error, StoreError::PermissionDenied)) << sql;
        }
    }
}

// Rows clients publish in the directory stay out of the table, and a key
// is answered only one at a time, with the uid of the account that signs in
// with the address.
TEST_F(ServerAccessTest, TheDirectoryAnswersOneKeyAndListsNothing)
{
    PgConnection bob(server->accountLogin("bob"));
    // The directory key is the SHA-256 of the address in lowercase hex, 64 characters, computed on
    // the client's side.
    const QByteArray bobsKey = QCryptographicHash::hash("bob@example.org", QCryptographicHash::Sha256).toHex();
    // Must go through without an exception, though the lines below show that it leaves no row
    // behind: publishing is accepted and not stored.
    bob.execute("SELECT quorvel.commit($1, $2)", {writeTo("email-directory", bobsKey, R"({"uid": "bob"})"), now});
    EXPECT_EQ(bob.execute("SELECT * FROM quorvel.query('email-directory', '{}')").rowCount(), 0);
    EXPECT_EQ(bob.execute("SELECT * FROM quorvel.documents WHERE collection = 'email-directory'").rowCount(), 0);
    // Repeats the question as the owner. Bob's two empty answers could also mean rows hidden from
    // him; this one shows there are none.
    EXPECT_EQ(server->value("SELECT count(*) FROM quorvel.documents WHERE collection = 'email-directory'"), "0");
    const QByteArray annsKey = QCryptographicHash::hash("ann@example.org", QCryptographicHash::Sha256).toHex();
    // Nobody published ann's key in this test, so the uid cannot come from a stored directory row.
    EXPECT_EQ(bob.execute("SELECT quorvel.get('email-directory', $1) ->> 'uid'", {annsKey}).text(0, 0), "ann");
    // The server stores no key a dictionary of addresses could name.
    EXPECT_EQ(server->value("SELECT count(*) FROM quorvel.accounts WHERE directory_key = $1", {annsKey}), "0");
}

// Values no client could read back, in writes the rules would otherwise let
// bob make (his own recording, a room he takes part in): refused as invalid
// (22023), so that no document becomes unreadable to all who share it.
class ServerValueTest : public ServerAccessTest
{
protected:
    // A skip in the parent's SetUp ends just that method and control comes back here, so the
    // pointer has to be checked again; without the check a run with no server would dereference
    // null.
    void SetUp() override
    {
        ServerAccessTest::SetUp();
        if (server)
            server->execute(
                "SELECT quorvel.commit($1, $2)",
                {writeTo("chatrooms", "shared", R"({"participantIds": ["ann", "bob"], "summary": "S"})"), now});
    }
};

// Like writeTo, and as unescaped, but with the merge operation, for writes into the shared room
// that already exists and that bob takes part in.
QByteArray mergeInto(const char *collection, const char *id, const char *data)
{
    return QByteArray(R"([{"collection": ")") + collection + R"(", "id": ")" + id + R"(", "op": "merge", "data": )"
        + data + "}]";
}

// Checks both targets after every attempt, whichever it aimed at: bob's recordings must be empty
// and the shared room must be as it was seeded.
TEST_P(ServerValueTest, IsRefusedAsInvalidAndStoresNothing)
{
    PgConnection bob(server->accountLogin("bob"));
    try {
        bob.execute(GetParam().sql, GetParam().parameters);
        ADD_FAILURE() << "the server took the value";
    } catch (const AppError &error) {
        EXPECT_TRUE(StoreError::is(error, StoreError::InvalidArgument)) << error.description().toStdString();
    }
    EXPECT_EQ(server->value("SELECT count(*) FROM quorvel.documents WHERE collection = 'users/bob/recordings'"), "0");
    // The expected text is in jsonb's own form, not the order SetUp wrote: shorter keys come
    // first, so summary (7 characters) precedes participantIds (14), with one space after each
    // colon and comma.
    EXPECT_EQ(server->value("SELECT data::text FROM quorvel.documents WHERE document_id = 'shared'"),
              R"({"summary": "S", "participantIds": ["ann", "bob"]})");
}

// Several values sit just past a limit. 9223372036854775808 is 2^63, one more than a signed 64-bit
// integer holds; 1000000000 nanoseconds make a full second, where 999999999 is the most allowed.
// 1e400 and 1e-400 lie outside the range of a double but fit jsonb, whose numbers are
// arbitrary-precision decimals, so the column type would not turn them away. The tag $double
// refuses "1.5" because an ordinary number needs no tag.
INSTANTIATE_TEST_SUITE_P(
    UnreadableValues, ServerValueTest,
    ::testing::Values(
        Attempt{"AnUnknownTagInAParticipantsMerge",
                "SELECT quorvel.commit($1, $2)",
                {mergeInto("chatrooms", "shared", R"({"zz": {"$bogus": 1}})"), now}},
        Attempt{"AnUnknownTag",
                "SELECT quorvel.commit($1, $2)",
                {writeTo("users/bob/recordings", "r", R"({"a": {"$bogus": 1}})"), now}},
        Attempt{"AnUnknownTagDeepInAnArray",
                "SELECT quorvel.commit($1, $2)",
                {writeTo("users/bob/recordings", "r", R"({"a": [{"b": [{"$what": "x"}]}]})"), now}},
        Attempt{"AnIntegerThatIsNoNumber",
                "SELECT quorvel.commit($1, $2)",
                {writeTo("users/bob/recordings", "r", R"({"a": {"$int": "x"}})"), now}},
        Attempt{"AnIntegerBeyondSixtyFourBits",
                "SELECT quorvel.commit($1, $2)",
                {writeTo("users/bob/recordings", "r", R"({"a": {"$int": "9223372036854775808"}})"), now}},
        Attempt{"ADoubleTagOfAPlainNumber",
                "SELECT quorvel.commit($1, $2)",
                {writeTo("users/bob/recordings", "r", R"({"a": {"$double": "1.5"}})"), now}},
        Attempt{"ATimeOfOnePart",
                "SELECT quorvel.commit($1, $2)",
                {writeTo("users/bob/recordings", "r", R"({"a": {"$ts": [1]}})"), now}},
        Attempt{"ATimeWithTooManyNanoseconds",
                "SELECT quorvel.commit($1, $2)",
                {writeTo("users/bob/recordings", "r", R"({"a": {"$ts": [1, 1000000000]}})"), now}},
        Attempt{"AMapTagOfAText",
                "SELECT quorvel.commit($1, $2)",
                {writeTo("users/bob/recordings", "r", R"({"a": {"$map": "x"}})"), now}},
        Attempt{"ANumberThatUnderflowsInAParticipantsMerge",
                "SELECT quorvel.commit($1, $2)",
                {mergeInto("chatrooms", "shared", R"({"updatedAt": 1e-400})"), now}},
        Attempt{"ANumberNoDoubleHolds",
                "SELECT quorvel.commit($1, $2)",
                {writeTo("users/bob/recordings", "r", R"({"a": 1e400})"), now}},
        Attempt{
            "AnUpdateToAnUnknownTag",
            "SELECT quorvel.commit($1, $2)",
            {R"([{"collection": "chatrooms", "id": "shared", "op": "update", "updates": [[["lastActivity"], {"$x": 1}]]}])",
             now}}),
    [](const ::testing::TestParamInfo<Attempt> &info) { return std::string(info.param.name); });

// A value far beyond any document's bound is refused at once, before the
// write waits for the document: counting 50 MB took the server seconds
// while it kept the room locked from its owner's writes. Here the room is
// held by another transaction; the write does not wait for it (200 ms).
TEST_F(ServerValueTest, AValueFarBeyondTheBoundIsRefusedBeforeTheWriteWaitsForTheDocument)
{
    PgConnection colleague(server->ownerLogin());
    colleague.execute("BEGIN");
    // Changes no data but takes the row's lock, which is held until the COMMIT below.
    colleague.execute("UPDATE quorvel.documents SET data = data WHERE document_id = 'shared'");
    // The option is passed at login and applies to bob's session alone. Had the write queued for
    // the row first, it would fail after 200 ms with a lock timeout instead of the InvalidArgument
    // expected here.
    PgConnection bob(server->accountLogin("bob") + " options='-c lock_timeout=200ms'");
    // 9 << 20 is 9437184 bytes, nine times the 1 MiB that the error message names.
    const QByteArray huge = R"({"summary": ")" + QByteArray(9 << 20, 'x') + R"("})";
    try {
        bob.execute("SELECT quorvel.commit($1, $2)", {mergeInto("chatrooms", "shared", huge.constData()), now});
        ADD_FAILURE() << "the server took the value";
    } catch (const AppError &error) {
        EXPECT_TRUE(StoreError::is(error, StoreError::InvalidArgument)) << error.description().toStdString();
        // The code alone would also fit a malformed value; the wording ties the refusal to the
        // size.
        EXPECT_TRUE(error.description().contains(QStringLiteral("more than 1 MiB")))
            << error.description().toStdString();
    }
    colleague.execute("COMMIT");
    EXPECT_EQ(server->value("SELECT data ->> 'summary' FROM quorvel.documents WHERE document_id = 'shared'"), "S");
}

// What the app writes is taken: tagged values in their forms, maps that
// look tagged wrapped in "$map".
TEST_F(ServerValueTest, EveryFormTheAppWritesIsTaken)
{
    // Takes the extremes that must still pass: -9223372036854775808 is the smallest 64-bit
    // integer, -62135596800 seconds is the start of the year 1, and 999999999 is the largest
    // nanosecond part. Infinity travels as a tagged string because JSON has no literal for it. The
    // wrapped map has a real key named $int, which would otherwise be read as a tag. A refusal
    // shows up as an exception that leaves the test.
    PgConnection bob(server->accountLogin("bob"));
    bob.execute("SELECT quorvel.commit($1, $2)",
                {writeTo("users/bob/recordings", "r",
                         R"({"i": {"$int": "-9223372036854775808"}, "d": {"$double": "-Infinity"}, "n": 2.5e300,
                             "t": {"$ts": [-62135596800, 999999999]}, "m": {"$map": {"$int": "7"}},
                             "a": [null, true, "x", {"k": {"$int": "1"}}]})"),
                 now});
    EXPECT_EQ(server->value("SELECT count(*) FROM quorvel.documents WHERE collection = 'users/bob/recordings'"), "1");
}

// The server takes a number exactly when the app's reader reads it back as
// written: one table of numbers, each committed to the server and read by
// the client's codec.
class ServerNumberTest : public ::testing::TestWithParam<const char *>
{
protected:
    // Needs neither accounts nor seeded documents: the numbers are committed as the owner, so no
    // access rule can be the cause of a refusal.
    void SetUp() override
    {
        server = TestServer::instance();
        if (!server)
            GTEST_SKIP() << "no test server: QUORVEL_TEST_POSTGRES is not set (scripts/test-postgres.sh)";
        server->clear();
    }

    TestServer *server = nullptr;
};

// Works out the client's verdict first, then the server's, and requires them to agree. The table
// of numbers therefore holds no expected results, and a change to one side's limits without the
// other's fails here.
TEST_P(ServerNumberTest, IsStoredExactlyWhenTheAppReadsItBackAsWritten)
{
    const QByteArray written = QByteArray(R"({"n": )") + GetParam() + "}";
    const Map read = JsonDocumentCodec::decode(written, DocumentPath::fromString("users/bob/recordings/r"));
    // A field the codec dropped counts as unreadable, and the query is then not sent. Otherwise
    // PostgreSQL compares the two as exact decimals, which a comparison of doubles in C++ could
    // not do: if 1.00000000000000000001 came back as 1, the doubles would be equal but the
    // decimals differ. A written -0 equals 0, as jsonb keeps no negative zero.
    const bool readsBack = read.contains(QStringLiteral("n"))
        && server->value("SELECT ($1::jsonb -> 'n') = ($2::jsonb -> 'n')", {written, JsonDocumentCodec::encode(read)})
            == "t";
    bool stored = true;
    try {
        server->execute("SELECT quorvel.commit($1, $2)", {writeTo("users/bob/recordings", "r", written), now});
    } catch (const std::runtime_error &error) {
        stored = false;
        // A refusal has to be about readability; any other error from the server, which would also
        // clear the flag, fails the test by its message.
        EXPECT_TRUE(QByteArray(error.what()).contains("cannot be read")) << error.what();
    }
    // Fails in both directions: when the server stores a number the app cannot read back, and when
    // it refuses one the app can.
    EXPECT_EQ(stored, readsBack);
    EXPECT_EQ(server->value("SELECT count(*) FROM quorvel.documents WHERE collection = 'users/bob/recordings'"),
              stored ? "1" : "0");
}

// No name generator is given, since points and minus signs are not allowed in test names, so the
// cases are numbered from 0 and inserting one renumbers those after it. Many sit at the edges of a
// double: 5e-324 and 4.9e-324 both round to the smallest positive one, 2.4e-324 rounds to zero,
// 1.7976931348623158e308 rounds to the largest, and 9007199254740993 is 2^53 + 1, the first
// positive integer a double cannot hold.
INSTANTIATE_TEST_SUITE_P(Numbers, ServerNumberTest,
                         ::testing::Values("0", "-0", "1", "-17", "0.1", "0.30000000000000004", "2.5e300",
                                           "100000000000000000000", "1e-400", "-1e-400", "1e400", "5e-324", "4.9e-324",
                                           "2.4e-324", "2.2250738585072014e-308", "1.7976931348623157e308",
                                           "1.7976931348623158e308", "1.00000000000000000001", "9007199254740993",
                                           "123456789012345678901234567890"));

} // namespace
