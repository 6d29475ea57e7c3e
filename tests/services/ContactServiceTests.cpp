// Contact requests between two accounts of one store, through the access
// rules: ann asks bob (whose stored address has capitals), bob answers.

#include "ChatStoreTest.h"

#include "models/StorePaths.h"
#include "platform/store/StoreError.h"
#include "services/AccountSession.h"
#include "services/ContactService.h"
#include "services/EmailDirectory.h"

#include <QCoreApplication>

#include <memory>

using namespace quorvel;
using namespace quorvel::test;

namespace {

// Keeps one session at a time on one store: the tests switch between ann and bob by signing in,
// and each sees what the other left in the store.
class ContactServiceTest : public ChatStoreTest
{
protected:
    void SetUp() override
    {
        ChatStoreTest::SetUp();
        // Made first: the account layer tells the store who is signed in
        // when it starts (a queued call), and nobody is.
        services().recordings();
        QCoreApplication::processEvents();
        writeProfile("ann", "Ann", "ann@example.org");
        writeProfile("bob", "Bob", "Bob@Example.org");
    }

    void TearDown() override
    {
        // The session works on the recordings and the store of the services, so it ends before
        // they do.
        m_session.reset();
        ChatStoreTest::TearDown();
    }

    // The account comes first, because the rules let a profile and a directory entry show only
    // that account's address. Afterwards the store still acts as this user. A second call changes
    // the profile but keeps the account.
    void writeProfile(const QString &uid, const QString &name, const QString &email)
    {
        addAccount(uid, email);
        actAs(uid);
        put(StorePaths::user(uid), {{"fullName", name}, {"email", email}, {"isAI", false}, {"phoneNumber", ""}});
        runTask(EmailDirectory::publish(store(), uid, email));
    }

    // Signs `uid` in with a session of their stored profile.
    ContactService &signIn(const QString &uid)
    {
        // Ends the session before, so a contact service returned by an earlier sign-in must not be
        // used after this.
        m_session.reset();
        actAs(uid);
        // The session gets the profile as stored at this moment; a later change to the document
        // does not reach it. The uid is set by hand, since the profile written above has no such
        // field.
        User profile = User::decode(read(StorePaths::user(uid)).data());
        profile.uid = uid;
        m_session = std::make_unique<AccountSession>(profile, services().recordings(), store());
        return *m_session->contactService();
    }

    // Ann's request to bob, as bob's live list shows it.
    ContactRequest requestToBob(ContactService &bobsContacts)
    {
        bobsContacts.startListening();
        EXPECT_TRUE(processEventsUntil([&] { return !bobsContacts.requests().isEmpty(); }));
        // If the wait ran out, this gives an empty request and the test goes on with a failed
        // expectation instead of reading past the end.
        return bobsContacts.requests().value(0);
    }

    void annAsksBob() { runTask(signIn("ann").sendRequest("bob@example.org")); }

    std::unique_ptr<AccountSession> m_session;
};

// The typed address has capitals, a tab and spaces around it, and bob's stored one has other
// capitals; both lead to the same directory entry. The sender's fields must match ann's profile.
TEST_F(ContactServiceTest, ARequestFindsTheAccountByItsAddressInAnyCapitalsAndComesFromTheSendersProfile)
{
    ContactService &contacts = signIn("ann");
    runTask(contacts.sendRequest(" \tBOB@example.ORG  "));
    EXPECT_EQ(contacts.message(), "Request sent to bob@example.org.");
    // The request lies under bob, so it is read as bob.
    actAs("bob");
    const store::Map request = read("users/bob/contact-requests/ann").data();
    EXPECT_EQ(request.at("id").toString(), "ann");
    EXPECT_EQ(request.at("fromId").toString(), "ann");
    EXPECT_EQ(request.at("fromName").toString(), "Ann");
    EXPECT_EQ(request.at("fromEmail").toString(), "ann@example.org");
    EXPECT_EQ(request.at("fromProfileImageUrl").toString(), "");
    EXPECT_EQ(request.at("status").toString(), "pending");
}

// One session tries all addresses in turn, each message replacing the one before. The last case
// differs from bob's address by a line break, which is not trimmed like spaces, so no account is
// found.
TEST_F(ContactServiceTest, RequestsThatAreNotSentSaySoAndWriteNothing)
{
    const struct
    {
        const char *address;
        const char *message;
    } cases[] = {
        {"ANN@example.org", "That is your own address: ask someone else."},
        {"nobody@example.org", "No account found for nobody@example.org."},
        {"bob", "No account found for bob."},
        {"bob@example", "No account found for bob@example."},
        {"  ", "Enter an email address."},
        {"bob@example.org\n", "No account found for bob@example.org\n."},
    };
    ContactService &contacts = signIn("ann");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.address);
        runTask(contacts.sendRequest(QString::fromUtf8(c.address)));
        EXPECT_EQ(contacts.message(), QString::fromUtf8(c.message));
    }
    // Each place is looked at as its owner: ann's for the request to herself, bob's for the rest.
    EXPECT_FALSE(exists("users/ann/contact-requests/ann"));
    actAs("bob");
    EXPECT_FALSE(exists("users/bob/contact-requests/ann"));
}

// The same address gives two answers: "still waiting" while the request is pending, "already one
// of your contacts" once bob has accepted. Ann signs in anew each time, so both come from the
// store and not from a session's memory.
TEST_F(ContactServiceTest, AskingTwiceOrAContactSaysSo)
{
    annAsksBob();
    ContactService &annsContacts = signIn("ann");
    runTask(annsContacts.sendRequest("bob@example.org"));
    EXPECT_EQ(annsContacts.message(), "Your request to bob@example.org is still waiting for an answer.");
    ContactService &bobsContacts = signIn("bob");
    runTask(bobsContacts.respond(requestToBob(bobsContacts), true));
    ContactService &annAgain = signIn("ann");
    runTask(annAgain.sendRequest("bob@example.org"));
    EXPECT_EQ(annAgain.message(), "bob@example.org is already one of your contacts.");
}

// Ann changes her name between asking and the answer. The request keeps the old "Ann", while bob's
// new contact has to be "Ann Smith".
TEST_F(ContactServiceTest, AcceptingMakesBothContactsFromTheirProfilesNotFromTheRequest)
{
    annAsksBob();
    writeProfile("ann", "Ann Smith", "ann@example.org"); // after asking
    ContactService &bobsContacts = signIn("bob");
    const ContactRequest request = requestToBob(bobsContacts);
    EXPECT_EQ(request.fromName, "Ann");
    runTask(bobsContacts.respond(request, true));
    ASSERT_EQ(bobsContacts.contacts().size(), 1);
    EXPECT_EQ(bobsContacts.contacts()[0].uid, "ann");
    EXPECT_EQ(bobsContacts.contacts()[0].fullName, "Ann Smith");
    EXPECT_EQ(bobsContacts.contacts()[0].email, "ann@example.org");
    // The contact is there as soon as the answer is done, but the request leaves through the live
    // list and needs events to be processed.
    EXPECT_TRUE(processEventsUntil([&] { return bobsContacts.requests().isEmpty(); }));
    EXPECT_TRUE(bobsContacts.message().isEmpty());

    ContactService &annsContacts = signIn("ann");
    // Ann's new session did not take part in the answer, so her list is loaded from the store.
    // Bob's address keeps the capitals of his profile.
    runTask(annsContacts.loadContacts());
    ASSERT_EQ(annsContacts.contacts().size(), 1);
    EXPECT_EQ(annsContacts.contacts()[0].uid, "bob");
    EXPECT_EQ(annsContacts.contacts()[0].fullName, "Bob");
    EXPECT_EQ(annsContacts.contacts()[0].email, "Bob@Example.org");
}

// The declined request stays in the store with its new status and only leaves the live list. It
// must not block a new one from the same sender.
TEST_F(ContactServiceTest, DecliningOnlyAnswersTheRequest)
{
    annAsksBob();
    ContactService &bobsContacts = signIn("bob");
    runTask(bobsContacts.respond(requestToBob(bobsContacts), false));
    EXPECT_TRUE(processEventsUntil([&] { return bobsContacts.requests().isEmpty(); }));
    EXPECT_EQ(read("users/bob/contact-requests/ann").data().at("status").toString(), "declined");
    EXPECT_FALSE(exists("users/bob/contacts/ann"));
    // ann may ask again
    ContactService &annsContacts = signIn("ann");
    runTask(annsContacts.sendRequest("bob@example.org"));
    EXPECT_EQ(annsContacts.message(), "Request sent to bob@example.org.");
}

TEST_F(ContactServiceTest, AnAcceptThatFailsLeavesNoHalfMadeContact)
{
    annAsksBob();
    ContactService &bobsContacts = signIn("bob");
    const ContactRequest request = requestToBob(bobsContacts);
    // Bob's stored profile changed on another computer after this session
    // read it: the contact written into ann's list would not be bob's.
    put("users/bob", {{"fullName", "Robert"}, {"email", "Bob@Example.org"}});
    // The failure does not come out of the task but as a message. Request, stored contact and the
    // list in memory all have to be as they were before.
    runTask(bobsContacts.respond(request, true));
    EXPECT_FALSE(bobsContacts.message().isEmpty());
    EXPECT_EQ(read("users/bob/contact-requests/ann").data().at("status").toString(), "pending");
    EXPECT_FALSE(exists("users/bob/contacts/ann"));
    EXPECT_TRUE(bobsContacts.contacts().isEmpty());
}

TEST_F(ContactServiceTest, ARequestOfAnAccountWithoutProfileSaysSo)
{
    annAsksBob();
    // A profile is deleted by its owner, so the store acts as ann for this. The request under bob
    // stays and now names a sender without a profile.
    actAs("ann");
    runTask(store().deleteDocument("users/ann"));
    ContactService &bobsContacts = signIn("bob");
    runTask(bobsContacts.respond(requestToBob(bobsContacts), true));
    EXPECT_EQ(bobsContacts.message(), "The account that sent this request no longer exists.");
    EXPECT_FALSE(exists("users/bob/contacts/ann"));
}

// Spaces and tabs around an address are dropped and capitals lowered, but a line break is kept and
// so makes another address. Keys follow the normalised form and have 64 characters.
TEST_F(ContactServiceTest, EmailDirectoryKeysIgnoreCapitalsAndOuterSpacesButNotLineBreaks)
{
    EXPECT_EQ(EmailDirectory::normalised(" \tA@B.org\t "), "a@b.org");
    EXPECT_EQ(EmailDirectory::normalised("a@b.org\n"), "a@b.org\n");
    EXPECT_EQ(EmailDirectory::key("A@B.org "), EmailDirectory::key("a@b.org"));
    EXPECT_NE(EmailDirectory::key("a@b.org"), EmailDirectory::key("a@b.or"));
    EXPECT_EQ(EmailDirectory::key("a@b.org").size(), 64);
}

} // namespace
