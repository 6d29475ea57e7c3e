// The access rules of contact requests, of the contacts an accepted request
// writes on the asker's side, and of the e-mail directory, per user: carl
// (who lists ann) asks bob (who lists ann), ann asks no one she lists;
// zoe@example.org is nobody's address yet.

#include "StoreAccessRulesTest.h"

#include "platform/store/Query.h"
#include "platform/store/StoreError.h"
#include "services/EmailDirectory.h"

using namespace quorvel;
using namespace quorvel::store;
using namespace quorvel::test;

namespace {

// Each row is one attempt: who writes, where, what, and whether the rules must allow it; a null
// user is signed out. The rows that use with() take the request of the accepted first row and
// alter one field, so that field alone explains the refusal.
INSTANTIATE_TEST_SUITE_P(
    ContactRequests, WriteRules,
    ::testing::Values(
        setting("UserAsksAnotherInTheirOwnName", "carl", "users/bob/contact-requests/carl",
                StoreAccessRulesTest::request("carl"), true),
        setting("NoRequestInAnotherUsersName", "carl", "users/bob/contact-requests/dave",
                StoreAccessRulesTest::request("dave"), false),
        setting("ARequestNamesItsWriterAsSender", "carl", "users/bob/contact-requests/carl",
                StoreAccessRulesTest::with(StoreAccessRulesTest::request("carl"), "fromId", "dave"), false),
        setting("ARequestsIdIsItsWriters", "carl", "users/bob/contact-requests/carl",
                StoreAccessRulesTest::with(StoreAccessRulesTest::request("carl"), "id", "dave"), false),
        setting("ARequestCarriesTheSendersProfileName", "carl", "users/bob/contact-requests/carl",
                StoreAccessRulesTest::with(StoreAccessRulesTest::request("carl"), "fromName", "Bob's bank"), false),
        setting("ARequestCarriesTheSendersProfileEmail", "carl", "users/bob/contact-requests/carl",
                StoreAccessRulesTest::with(StoreAccessRulesTest::request("carl"), "fromEmail", "ann@example.org"),
                false),
        // Profile and request rewritten in one commit: the address is the
        // one carl signs in with, whatever his profile says.
        WriteCase{"ARequestCarriesTheSendersSignInAddress", "carl",
                  [](WriteBatch &batch) {
                      batch.updateDocument("users/carl", {{"email", "ann@example.org"}, {"fullName", "Ann"}});
                      // The name matches the profile as rewritten in this batch, which leaves the
                      // address as the only ground for refusal.
                      batch.setDocument(
                          "users/bob/contact-requests/carl",
                          StoreAccessRulesTest::with(StoreAccessRulesTest::with(StoreAccessRulesTest::request("carl"),
                                                                                "fromEmail", "ann@example.org"),
                                                     "fromName", "Ann"));
                  },
                  false},
        setting("ARequestStartsPending", "carl", "users/bob/contact-requests/carl",
                StoreAccessRulesTest::with(StoreAccessRulesTest::request("carl"), "status", "accepted"), false),
        setting("NobodyAsksThemselves", "carl", "users/carl/contact-requests/carl",
                StoreAccessRulesTest::request("carl"), false),
        setting("NobodyAsksSomeoneTheyListAlready", "ann", "users/bob/contact-requests/ann",
                StoreAccessRulesTest::request("ann"), false),
        setting("TheRecipientMakesNoRequestForOthers", "bob", "users/bob/contact-requests/carl",
                StoreAccessRulesTest::request("carl"), false),
        setting("SignedOutAsksNobody", nullptr, "users/bob/contact-requests/carl",
                StoreAccessRulesTest::request("carl"), false),
        setting("NoContactIntoAnotherListWithoutAnAcceptedRequest", "bob", "users/carl/contacts/bob",
                StoreAccessRulesTest::contact("bob"), false),
        WriteCase{"AcceptingARequestNobodyMadeWritesNothing", "bob",
                  [](WriteBatch &batch) {
                      // Bob writes carl's request himself, already accepted, next to the contact
                      // it would justify. A rule that looked only at the state after the commit
                      // could be satisfied by this pair.
                      batch.setDocument(
                          "users/bob/contact-requests/carl",
                          StoreAccessRulesTest::with(StoreAccessRulesTest::request("carl"), "status", "accepted"));
                      batch.setDocument("users/carl/contacts/bob", StoreAccessRulesTest::contact("bob"));
                  },
                  false}),
    RowName());

// An entry exists only for the address its account signs in with: nobody
// claims an address before its owner signs up.
INSTANTIATE_TEST_SUITE_P(
    EmailDirectory, WriteRules,
    ::testing::Values(
        publishing("UserPublishesTheirOwnEntry", "carl", "carl@example.org", {{"uid", "carl"}}, true),
        publishing("NoEntryForAnotherUser", "carl", "carl@example.org", {{"uid", "ann"}}, false),
        publishing("NobodyClaimsAnAddressNotYetSignedUp", "carl", "zoe@example.org", {{"uid", "carl"}}, false),
        publishing("NobodyTakesOverAnotherAccountsAddress", "carl", "ann@example.org", {{"uid", "carl"}}, false),
        publishing("SignedOutPublishesNothing", nullptr, "carl@example.org", {{"uid", "carl"}}, false),
        setting("TheDirectoryHasOneLevel", "carl", "email-directory/k/x/y", {{"uid", "carl"}}, false)),
    RowName());

// The directory is open by sign-in alone, whereas a request depends on who reads it: carl gets the
// one stored under his own id and is refused the one under ann's.
INSTANTIATE_TEST_SUITE_P(
    ContactReads, ReadRules,
    ::testing::Values(ReadCase{"AnEntryIsReadByAnyoneSignedIn", "carl", "email-directory/k", true},
                      ReadCase{"SignedOutReadsNoEntry", nullptr, "email-directory/k", false},
                      ReadCase{"SenderReadsTheRequestTheyMade", "carl", "users/bob/contact-requests/carl", true},
                      ReadCase{"NobodyReadsAnotherSendersRequest", "carl", "users/bob/contact-requests/ann", false}),
    RowName());

// Plays sequences of commits, where the outcome of each depends on what the earlier ones stored;
// the tables above judge one attempt at a time. commitAs, refusedAs and canRead each switch the
// acting user and do not switch back, so a direct read afterwards runs as the last user named
// unless actAs is called.
class ContactRulesTest : public StoreAccessRulesTest
{
protected:
    // A refusal is thrown out of runTask and ends the test, so steps that must succeed need no
    // check of their own.
    void commitAs(const QString &uid, const std::function<void(WriteBatch &)> &write)
    {
        actAs(uid);
        WriteBatch batch = store().batch();
        write(batch);
        runTask(batch.commit());
    }
    // Only PermissionDenied passes. A commit that succeeds or fails for another reason is
    // reported, so a mistake in the batch is not taken for a refusal.
    void refusedAs(const QString &uid, const std::function<void(WriteBatch &)> &write)
    {
        actAs(uid);
        WriteBatch batch = store().batch();
        write(batch);
        EXPECT_EQ(errorOf(batch.commit()).code(), StoreError::PermissionDenied);
    }
    // False stands for a refusal by the rules; an error with another code also returns false but
    // fails the test.
    bool canRead(const QString &uid, const QString &path)
    {
        actAs(uid);
        try {
            runTask(store().getDocument(path));
            return true;
        } catch (const AppError &error) {
            EXPECT_EQ(error.code(), StoreError::PermissionDenied);
            return false;
        }
    }
    static void ask(WriteBatch &batch)
    {
        batch.setDocument("users/bob/contact-requests/carl", StoreAccessRulesTest::request("carl"));
    }
    // Changes the status and leaves the sender's fields as they are, so the request has to be
    // stored already.
    static void answer(WriteBatch &batch, const char *status)
    {
        batch.updateDocument("users/bob/contact-requests/carl", {{"status", status}});
    }
    // The answer and both contact entries have to go into the same batch: AcceptingIsAllOrNothing
    // shows that the entry in carl's list is refused without the answer.
    static void accept(WriteBatch &batch)
    {
        answer(batch, "accepted");
        batch.setDocument("users/bob/contacts/carl", contact("carl"));
        batch.setDocument("users/carl/contacts/bob", contact("bob"));
    }
};

TEST_F(ContactRulesTest, AcceptingInOneCommitMakesBothContactsOfEachOther)
{
    // The body runs for each backend and needs the starting documents every time: a request or
    // contact left from an earlier run would make the first ask fail.
    onEachBackend([&] {
        EXPECT_FALSE(canRead("bob", "users/carl"));
        commitAs("carl", ask);
        EXPECT_TRUE(canRead("bob", "users/carl")) << "the recipient sees who asks";
        // Asking opens a profile in one direction only: bob may look at carl, but carl learns
        // nothing of bob until bob accepts.
        EXPECT_FALSE(canRead("carl", "users/bob"));
        commitAs("bob", accept);
        EXPECT_TRUE(canRead("carl", "users/bob"));
        EXPECT_TRUE(canRead("bob", "users/carl"));
        refusedAs("carl", ask); // bob is in carl's contacts now
    });
}

// The contact the one who accepts writes into the asker's list lets the
// asker add them to a room; a request alone does not.
TEST_F(ContactRulesTest, AnAcceptedRequestLetsTheAskerAddTheOtherToARoom)
{
    // The same update is tried with no request, with a pending one and after the acceptance, so
    // only the stored request and contacts can account for the different outcomes.
    const auto share = [](WriteBatch &batch) { batch.updateDocument("chatrooms/carls", room({"carl", "bob"})); };
    onEachBackend([&] {
        refusedAs("carl", share);
        commitAs("carl", ask);
        refusedAs("carl", share);
        commitAs("bob", accept);
        commitAs("carl", share);
    });
}

// One's own list, too, names someone only from the commit that accepts their
// pending request: not before it, not by answering otherwise, not again
// once removed.
TEST_F(ContactRulesTest, TheAcceptingCommitAloneListsTheAskerInOnesOwnContacts)
{
    const auto listCarl = [](WriteBatch &batch) { batch.setDocument("users/bob/contacts/carl", contact("carl")); };
    // Accepts and lists in one batch, as a regular acceptance does, but is used on a request
    // already declined, so the earlier answer is what gets it refused.
    const auto acceptDeclined = [&](WriteBatch &batch) {
        answer(batch, "accepted");
        listCarl(batch);
    };
    onEachBackend([&] {
        refusedAs("bob", listCarl);
        commitAs("carl", ask);
        refusedAs("bob", listCarl);
        commitAs("bob", [](WriteBatch &batch) { answer(batch, "declined"); });
        refusedAs("bob", acceptDeclined);
        // Asking again writes the whole request anew and so makes it pending, which lets the
        // acceptance on the next step pass.
        commitAs("carl", ask);
        commitAs("bob", accept);
        // Being listed by a proper acceptance does not free the entry's content: bob cannot give
        // carl another name afterwards.
        refusedAs("bob", [](WriteBatch &batch) {
            batch.setDocument("users/bob/contacts/carl", with(contact("carl"), "fullName", "Carl's bank"));
        });
        // Only the contact is deleted here and the request stays as accepted. Listing carl again
        // would need a commit that takes a pending request to accepted, so the old acceptance does
        // not serve twice.
        commitAs("bob", [](WriteBatch &batch) { batch.deleteDocument("users/bob/contacts/carl"); });
        refusedAs("bob", listCarl);
    });
}

TEST_F(ContactRulesTest, AcceptingIsAllOrNothing)
{
    onEachBackend([&] {
        commitAs("carl", ask);
        // A pending request is not enough: without the answer in the same batch, bob cannot enter
        // himself in carl's list.
        refusedAs("bob", [](WriteBatch &batch) { batch.setDocument("users/carl/contacts/bob", contact("bob")); });
        // The same three writes as accept(), except that bob's entry in carl's list bears the name
        // Ann. One wrong field has to sink the whole batch.
        refusedAs("bob", [](WriteBatch &batch) {
            answer(batch, "accepted");
            batch.setDocument("users/bob/contacts/carl", contact("carl"));
            batch.setDocument("users/carl/contacts/bob", StoreAccessRulesTest::with(contact("bob"), "fullName", "Ann"));
        });
        actAs("bob");
        // The answer and bob's own entry came before the wrong write in that batch, yet neither
        // may remain.
        EXPECT_EQ(read("users/bob/contact-requests/carl").data().at("status").toString(), "pending");
        EXPECT_FALSE(exists("users/bob/contacts/carl"));
    });
}

TEST_F(ContactRulesTest, ASenderAsksAgainOnlyAfterADecline)
{
    // The repeated ask is the same write each time, so the stored status decides: refused while
    // pending, allowed once declined.
    onEachBackend([&] {
        commitAs("carl", ask);
        refusedAs("carl", ask);
        commitAs("bob", [](WriteBatch &batch) { answer(batch, "declined"); });
        EXPECT_FALSE(canRead("bob", "users/carl")) << "an answered request opens no profile";
        commitAs("carl", ask);
    });
}

TEST_F(ContactRulesTest, TheRecipientOnlyAnswersOrRemovesARequest)
{
    onEachBackend([&] {
        commitAs("carl", ask);
        // Being the recipient does not allow rewriting who sent the request; bob may change its
        // status or delete it.
        refusedAs("bob", [](WriteBatch &batch) {
            batch.updateDocument("users/bob/contact-requests/carl", {{"fromId", "ann"}});
        });
        // Dave is neither sender nor recipient, so even a well-formed answer from him is refused.
        // The request is still pending when bob deletes it.
        refusedAs("dave", [](WriteBatch &batch) { answer(batch, "declined"); });
        commitAs("bob", [](WriteBatch &batch) { batch.deleteDocument("users/bob/contact-requests/carl"); });
    });
}

// A request is answered once: a declined asker is not let in later by
// turning the answer back to pending and accepting.
TEST_F(ContactRulesTest, ADeclinedRequestIsNeverAcceptedLater)
{
    onEachBackend([&] {
        commitAs("carl", ask);
        commitAs("bob", [](WriteBatch &batch) { answer(batch, "declined"); });
        refusedAs("bob", [](WriteBatch &batch) { answer(batch, "pending"); });
        refusedAs("bob", [](WriteBatch &batch) { answer(batch, "accepted"); });
        // Both status changes sit in one batch, so the second must be judged by the status stored
        // before the commit, declined, and not by the pending written just above it. Otherwise the
        // rest would pass as an ordinary acceptance.
        refusedAs("bob", [](WriteBatch &batch) {
            answer(batch, "pending");
            batch.updateDocument("users/bob/contact-requests/carl", {{"status", "accepted"}});
            batch.setDocument("users/bob/contacts/carl", contact("carl"));
            batch.setDocument("users/carl/contacts/bob", contact("bob"));
        });
        actAs("bob");
        EXPECT_EQ(read("users/bob/contact-requests/carl").data().at("status").toString(), "declined");
        // Had any of the refused batches left a contact behind, carl could read bob's profile
        // here.
        EXPECT_FALSE(canRead("carl", "users/bob"));
    });
}

TEST_F(ContactRulesTest, ADirectoryEntryIsNeverTakenOver)
{
    const QString carls = entryOf("carl@example.org");
    onEachBackend([&] {
        refusedAs("ann", [&](WriteBatch &batch) { batch.setDocument(carls, {{"uid", "ann"}}); });
        refusedAs("ann", [&](WriteBatch &batch) { batch.deleteDocument(carls); });
        // Any signed-in user may read an entry, so ann herself can confirm that neither her
        // overwrite nor her delete took effect.
        actAs("ann");
        EXPECT_EQ(read(carls).data().at("uid").toString(), "carl");
        // Comes last because the steps above need the entry to exist; its owner may remove it.
        commitAs("carl", [&](WriteBatch &batch) { batch.deleteDocument(carls); });
    });
}

// Each entry is read by the key of an address the reader knows; no query
// lists them (they would name every account), and the application still
// finds the person it asks for.
TEST_F(ContactRulesTest, TheDirectoryIsLookedUpByKeyAndNeverListed)
{
    onEachBackend([&] {
        for (const QString &uid : users()) {
            actAs(uid);
            // The query is expected to succeed with nothing in it. A PermissionDenied error would
            // be thrown by runTask and fail the test.
            EXPECT_TRUE(runTask(store().getDocuments(Query("email-directory"))).documents().empty())
                << uid.toStdString();
        }
        actAs("carl");
        // The leading space and the capitals show that the lookup tidies the address before it
        // forms the key.
        EXPECT_EQ(runTask(EmailDirectory::findUid(store(), " Bob@Example.org")), std::optional<QString>("bob"));
        // An address without an entry gives an empty optional, not an error.
        EXPECT_EQ(runTask(EmailDirectory::findUid(store(), "zoe@example.org")), std::nullopt);
    });
}

} // namespace
