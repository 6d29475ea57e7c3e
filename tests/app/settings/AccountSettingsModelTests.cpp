// The Account tab's state: the profile texts, signing out, and deleting the
// account with the whole of its data against the real store, its access
// rules and the accounts layer.

#include "app/settings/AccountSettingsModel.h"
#include "app/settings/SettingsViewModel.h"
#include "app/shell/AppServices.h"
#include "fakes/ScriptedAudioRecorder.h"
#include "support/WithServices.h"

#include "platform/auth/AuthClient.h"
#include "platform/auth/AuthErrorCode.h"
#include "platform/store/DocumentStore.h"
#include "platform/store/StoreError.h"
#include "platform/system/Environment.h"
#include "platform/system/Preferences.h"
#include "services/AuthService.h"
#include "services/RecordingManager.h"
#include "services/StoreAccessRules.h"
#include "services/UserService.h"
#include "support/FullDisk.h"
#include "support/RulesSetAside.h"
#include "support/RunTask.h"
#include "support/TestEnvironment.h"
#include "workflows/RecordingWork.h"
#include "workflows/RecordingWorkRegistry.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>

#include <cerrno>

using namespace quorvel;

namespace {

// Runs the account settings against real services, with only the audio recorder replaced by a
// script. The access rules are in force from SetUp() on, so the helpers read and write as whoever
// is signed in at that moment, and the order of sign-ups in a test matters.
class AccountSettingsModelTest : public test::WithServices<AppServices>
{
protected:
    std::unique_ptr<AppServices> makeServices() override
    {
        // The factory gets the shared script, so the test can still see the recorder's state
        // through m_recorder while the services own the recorder itself.
        return std::make_unique<AppServices>(test::ScriptedAudioRecorder::factory(m_recorder));
    }
    std::shared_ptr<test::RecorderScript> m_recorder = std::make_shared<test::RecorderScript>();
    void SetUp() override
    {
        WithServices::SetUp();
        installAccessRules(store());
    }

    store::DocumentStore &store() { return services().store(); }

    // Creates the account with its profile and waits until it is loaded.
    QString signUp(const QString &email, const QString &name)
    {
        // The new account stays signed in, so after two sign-ups the store acts for the second
        // one. Every account gets the same password, which the deletion test uses again to try
        // signing in.
        test::runTask(services().auth().createAccount(email, QStringLiteral("secret1"), name, QString()));
        test::runTask(services().users().fetchUser());
        return services().authClient().currentUser()->uid;
    }

    void put(const QString &path, store::Map data) { test::runTask(store().setDocument(path, std::move(data))); }

    // This read is subject to the access rules too. Tests that look for another user's documents,
    // or for anything after the account is gone, set the rules aside first.
    bool exists(const QString &path) { return test::runTask(store().getDocument(path)).exists(); }

    static void finishDeletion(AccountSettingsModel &settings)
    {
        // The flag must be up as soon as the call returns; otherwise the wait below would be over
        // before the deletion had begun. A failed ASSERT leaves this helper only, not the test
        // that called it.
        settings.startDeletingAccount();
        ASSERT_TRUE(settings.isDeleting());
        ASSERT_TRUE(test::processEventsUntil([&] { return !settings.isDeleting(); }));
    }
};

TEST_F(AccountSettingsModelTest, TheProfileShowsPlaceholdersForEmptyTexts)
{
    AccountSettingsModel settings;
    settings.setServices(&services());
    EXPECT_FALSE(settings.hasUser());

    signUp(QStringLiteral("ada@example.org"), QStringLiteral(" Ada "));
    EXPECT_TRUE(settings.hasUser());
    // The name is shown as it was entered, with its outer spaces; only an empty one is replaced.
    EXPECT_EQ(settings.nameText(), " Ada ");
    EXPECT_EQ(settings.emailText(), "ada@example.org");

    // Works on a copy of the loaded user, emptied and set as the current one. The two placeholders
    // differ: a dash for the name and "Guest" for the e-mail address.
    User blank = *services().users().currentUser();
    blank.fullName.clear();
    blank.email.clear();
    services().users().setCurrentUser(blank);
    EXPECT_EQ(settings.nameText(), QString::fromUtf8("—"));
    EXPECT_EQ(settings.emailText(), "Guest");
}

TEST_F(AccountSettingsModelTest, TheTextsNameTheEditionAndThisComputer)
{
    const struct
    {
        AppInfo::Edition edition;
        const char *signOutTitle;
        const char *syncNote;
    } editions[] = {
        {AppInfo::Edition::Meeting, "Sign out of Quorvel?",
         "Quorvel keeps your account, recordings and summaries on this computer."},
        {AppInfo::Edition::Lecture, "Sign out of Lectorix?",
         "Lectorix keeps your account, recordings and summaries on this computer."},
    };
    for (const auto &e : editions) {
        // The edition changes while the services stay the same, so a fresh model for each round
        // shows that the product's name in these texts follows the current edition.
        useEdition(e.edition);
        AccountSettingsModel settings;
        settings.setServices(&services());
        EXPECT_EQ(settings.signOutTitle(), QLatin1String(e.signOutTitle));
        EXPECT_EQ(settings.syncNote(), QLatin1String(e.syncNote));
    }
}

TEST_F(AccountSettingsModelTest, SigningOutEmptiesTheProfile)
{
    signUp(QStringLiteral("ada@example.org"), QStringLiteral("Ada"));
    AccountSettingsModel settings;
    settings.setServices(&services());
    settings.setConfirmSignOut(true);
    // With nothing being recorded the sign-out is complete when the call returns, so the checks
    // below need no waiting.
    settings.signOut();
    EXPECT_FALSE(settings.confirmSignOut());
    EXPECT_FALSE(settings.hasUser());
    EXPECT_FALSE(services().authClient().currentUser());
}

// Signing out ends the account's running work; the confirmation names it first.
TEST_F(AccountSettingsModelTest, SigningOutNamesTheRunningWorkFirstAndEndsIt)
{
    signUp(QStringLiteral("ada@example.org"), QStringLiteral("Ada"));
    // The session appears some time after the sign-up. The work taken from the registry below is
    // to end together with it, so it has to be there first.
    ASSERT_TRUE(test::processEventsUntil([&] { return services().sessions().session() != nullptr; }));
    Recording recording;
    recording.id = QStringLiteral("talk");
    recording.fileName = QStringLiteral("talk.m4a");
    QObject window;
    // A plain QObject serves as the window that holds the work. QPointer turns null when the work
    // is destroyed, which lets the test notice its end without touching a deleted object. The
    // holder is still alive then, so it is the sign-out that ends the work.
    QPointer<RecordingWork> work = &services().workflows().registry().hold(RecordingSource::local(recording), &window);
    AccountSettingsModel settings;
    settings.setServices(&services());
    settings.setConfirmSignOut(true);
    EXPECT_TRUE(settings.signOutMessage().isEmpty()) << "nothing runs";
    // The question is closed and asked again, so that the second message is read from a
    // confirmation opened while work is running.
    settings.setConfirmSignOut(false);

    // Nothing ends this loading, so the work counts as waiting for an answer without any provider
    // being asked.
    work->beginLoading();
    settings.setConfirmSignOut(true);
    EXPECT_EQ(settings.signOutMessage(),
              QStringLiteral("Signing out stops what is still running: Waiting for the AI's answer about “talk.m4a”."));
    settings.signOut();
    EXPECT_TRUE(test::processEventsUntil([&] { return !work; })) << "the session's work ended with it";
}

// A recording in progress is stopped and saved before the account signs
// out: the confirmation says so.
TEST_F(AccountSettingsModelTest, SigningOutDuringARecordingSaysItIsStoppedAndSavedFirst)
{
    signUp(QStringLiteral("ada@example.org"), QStringLiteral("Ada"));
    services().recordings().startRecording();
    ASSERT_TRUE(services().recordings().isRecording());
    AccountSettingsModel settings;
    settings.setServices(&services());

    settings.setConfirmSignOut(true);
    EXPECT_EQ(settings.signOutMessage(), QStringLiteral("The recording in progress will be stopped and saved first."));
    settings.signOut();
    // Recording has stopped by the time signOut() returns, but saving goes on after it, so the
    // list of recordings is waited for below.
    EXPECT_FALSE(services().recordings().isRecording());
    EXPECT_FALSE(m_recorder->recording) << "the microphone is free";
    EXPECT_TRUE(test::processEventsUntil([&] { return !services().recordings().recordings().isEmpty(); }))
        << "the recording is saved";
}

TEST_F(AccountSettingsModelTest, DeletingRemovesTheUsersWholeDataAndAccountButNotSharedRooms)
{
    // Bob signs up first and Ann last, so that Ann is the one signed in: her data is written under
    // her own rights and it is her account that is deleted.
    const QString bob = signUp(QStringLiteral("bob@example.org"), QStringLiteral("Bob"));
    services().auth().signOut();
    const QString ann = signUp(QStringLiteral("ann@example.org"), QStringLiteral("Ann"));

    // Kept apart from the other paths because listAsContact() creates this document, while the
    // loop below writes the rest.
    const QString annsContact = "users/" + ann + "/contacts/" + bob;
    const QStringList annsOtherData = {
        "users/" + ann + "/actionItems/item1",
        "messages/" + ann + "/room1/m1",
        "latest-messages/" + ann + "/user-messages/room1",
        "stared-messages/" + ann + "/messages/m1",
    };
    // A new room names only its creator; ann then shares it with bob, her contact.
    put("chatrooms/room1", {{"participantIds", store::Array{ann}}, {"messageCount", 1}});
    test::listAsContact(store(), ann, bob);
    test::runTask(store().updateDocument("chatrooms/room1", {{"participantIds", store::Array{ann, bob}}}));
    // Bob's own copy of a message Ann sent him. It names her in fromId but lies under his uid, and
    // so it must outlive her account.
    put("messages/" + bob + "/room1/m1", {{"fromId", ann}, {"text", "Hi"}});
    for (const QString &path : annsOtherData)
        put(path, {{"fromId", ann}});

    AccountSettingsModel settings;
    settings.setServices(&services());
    finishDeletion(settings);
    EXPECT_FALSE(settings.isErrorPresented()) << settings.errorMessageText().toStdString();
    EXPECT_FALSE(settings.hasUser());
    EXPECT_FALSE(services().authClient().currentUser());
    // The password is the right one, so UserNotFound shows that the account itself is gone and not
    // merely signed out.
    EXPECT_EQ(
        test::errorOf(services().authClient().signIn(QStringLiteral("ann@example.org"), QStringLiteral("secret1")))
            .code(),
        int(AuthErrorCode::UserNotFound));

    // Looked at without rules: nothing of ann's is left; the room and bob's copy stay.
    store().setAccessRules({});
    EXPECT_FALSE(exists("users/" + ann));
    for (const QString &path : annsOtherData + QStringList{annsContact})
        EXPECT_FALSE(exists(path)) << path.toStdString();
    EXPECT_TRUE(exists("chatrooms/room1"));
    EXPECT_TRUE(exists("messages/" + bob + "/room1/m1"));
    EXPECT_TRUE(exists("users/" + bob));
}

TEST_F(AccountSettingsModelTest, AFailedDeletionKeepsEverythingAndShowsTheError)
{
    const QString ann = signUp(QStringLiteral("ann@example.org"), QStringLiteral("Ann"));
    test::listAsContact(store(), ann, "someone");
    // The store acts for someone else: the batch is denied as a whole.
    store().setSignedInUid(QStringLiteral("someoneElse"));

    AccountSettingsModel settings;
    settings.setServices(&services());
    finishDeletion(settings);
    EXPECT_TRUE(settings.isErrorPresented());
    // The store's own refusal is what the user gets to read.
    EXPECT_EQ(settings.errorMessageText(), "Missing or insufficient permissions.");
    EXPECT_TRUE(settings.hasUser());
    // The sign-in survives along with the data. Were the account removed although the data stayed,
    // nobody could sign in any more to delete the rest.
    EXPECT_TRUE(services().authClient().currentUser());
    store().setAccessRules({});
    EXPECT_TRUE(exists("users/" + ann));
    EXPECT_TRUE(exists("users/" + ann + "/contacts/someone"));

    // "OK" clears the message; setting the flag does nothing.
    settings.setErrorPresented(true);
    EXPECT_TRUE(settings.isErrorPresented());
    settings.setErrorPresented(false);
    EXPECT_FALSE(settings.isErrorPresented());
}

TEST_F(AccountSettingsModelTest, DeletingWithoutAnAccountDoesNothing)
{
    AccountSettingsModel settings;
    settings.setServices(&services());
    int deletingChanges = 0;
    QObject::connect(&settings, &AccountSettingsModel::isDeletingChanged, [&] { ++deletingChanges; });
    // Awaits the task directly instead of using finishDeletion(), which requires the deleting flag
    // to go up. Here it must not change even once.
    test::runTask(settings.deleteAccount());
    EXPECT_EQ(deletingChanges, 0);
    EXPECT_FALSE(settings.isErrorPresented());
}

// "Server address": what is saved, what is refused, and what the note says
// before and after the next start.
class ServerAddressSettingTest : public AccountSettingsModelTest
{
protected:
    // Reads the preference itself and not the model's view of it. No value at all means that the
    // setting is absent, which is different from an empty address.
    static std::optional<QString> saved()
    {
        return Environment::current().preferences().stringValue(QLatin1String(AppServices::serverAddressKey));
    }
};

TEST_F(ServerAddressSettingTest, AReadableAddressIsSavedAndTakesEffectAtTheNextStart)
{
    const QString off = QStringLiteral("Off: your account and data stay on this computer. Enter the address of your "
                                       "team's PostgreSQL server to share recordings between computers.");
    const QString atNextStart = QStringLiteral("The new setting takes effect the next time you open Quorvel.");
    AccountSettingsModel settings;
    settings.setServices(&services());
    EXPECT_EQ(settings.serverAddress(), QString());
    EXPECT_EQ(settings.serverNote(), off);

    // The steps run in order on one model, and each builds on what the one before has left. The
    // first address is saved without its outer spaces; the refused one leaves it and its note in
    // place; the empty one removes the setting, which brings back the "off" note.
    const struct
    {
        const char *typed;
        bool accepted;
        std::optional<QString> saved;
        QString note;
    } steps[] = {
        {" db.example.org:5432/team ", true, QStringLiteral("db.example.org:5432/team"), atNextStart},
        {"postgresql://db.example.org/team?nonsense=1", false, QStringLiteral("db.example.org:5432/team"), atNextStart},
        {"", true, std::nullopt, off},
        {"host=/nonexistent/quorvel", true, QStringLiteral("host=/nonexistent/quorvel"), atNextStart},
    };
    for (const auto &step : steps) {
        // A new spy for each step counts that step alone. The signal comes exactly once even for a
        // refused address.
        QSignalSpy changed(&settings, &AccountSettingsModel::serverAddressChanged);
        EXPECT_EQ(settings.saveServerAddress(QString::fromUtf8(step.typed)), step.accepted) << step.typed;
        EXPECT_EQ(changed.size(), 1) << step.typed;
        EXPECT_EQ(saved(), step.saved) << step.typed;
        EXPECT_EQ(settings.serverNote(), step.note) << step.typed;
        // Both sides are truth values: the error must begin with this text when the address was
        // refused and must not when it was accepted.
        EXPECT_EQ(settings.serverAddressError().startsWith(QStringLiteral("The server address “")), !step.accepted)
            << step.typed << ": " << settings.serverAddressError().toStdString();
    }

    // The next start uses it: the store and the accounts are the server's.
    endServices();
    AccountSettingsModel restarted;
    restarted.setServices(&services());
    // The host is a path, which PostgreSQL clients take for a socket directory, and this one does
    // not exist. The test needs only the choice of the server, not a connection to it.
    EXPECT_EQ(services().serverAddress(), QStringLiteral("host=/nonexistent/quorvel"));
    EXPECT_EQ(restarted.serverNote(),
              QStringLiteral("Your account and data are on this server, shared with your team."));
    EXPECT_EQ(restarted.syncNote(),
              QStringLiteral("Quorvel keeps your audio files on this computer, and your account, "
                             "recordings and summaries on the server."));
}

// On a full disk the address is not kept: the settings window says so and
// why, and the note does not promise it at the next start. Once there is
// room, the next save keeps it and the window says nothing more.
TEST_F(ServerAddressSettingTest, AnAddressThatCouldNotBeSavedIsSaidNotToBeKept)
{
    const test::FullDisk disk;
    QUORVEL_REQUIRE_FULL_DISK(disk);
    // The preferences move to the small disk while it still has room; it is filled only after the
    // models are set up, so the first write to fail is the one under test.
    usePreferencesFile(disk.path() + QStringLiteral("/config/Quorvel.conf"));
    AccountSettingsModel settings;
    settings.setServices(&services());
    // This model is never handed the settings model, yet it has to report the failed save: the
    // failure reaches it through shared state and not through a link made here.
    SettingsViewModel window;
    QSignalSpy failureChanged(&window, &SettingsViewModel::saveFailureChanged);
    const QString off = settings.serverNote();
    disk.fill();

    // True means that the address could be read as one, not that it was kept. Whether the save
    // worked is told by saveFailure() alone.
    EXPECT_TRUE(settings.saveServerAddress(QStringLiteral("db.example.org")));
    // The reason is built from the system's own text for ENOSPC, so the check holds whatever
    // wording or language the platform uses.
    EXPECT_EQ(window.saveFailure(), "The setting could not be saved: " + qt_error_string(ENOSPC));
    EXPECT_EQ(failureChanged.size(), 1);
    EXPECT_EQ(settings.serverNote(), off) << "what is in effect, not what the next start would lose";

    ASSERT_TRUE(QFile::remove(disk.path() + QStringLiteral("/filler")));
    EXPECT_TRUE(settings.saveServerAddress(QStringLiteral("db.example.org")));
    EXPECT_EQ(window.saveFailure(), QString());
    // One change when the failure appeared and one when the successful save cleared it.
    EXPECT_EQ(failureChanged.size(), 2);
    EXPECT_EQ(settings.serverNote(), QStringLiteral("The new setting takes effect the next time you open Quorvel."));
    // A separate Preferences object on the same file shows that the address has reached the disk
    // and is not just remembered by the running services.
    EXPECT_EQ(Preferences(disk.path() + QStringLiteral("/config/Quorvel.conf"))
                  .stringValue(QLatin1String(AppServices::serverAddressKey)),
              QStringLiteral("db.example.org"));
}

// A server named in the environment is in use at once and wins over the
// setting: the note never promises a change at the next start.
TEST_F(ServerAddressSettingTest, AServerFromTheEnvironmentIsInUseWhateverIsSaved)
{
    const QString fromEnvironment =
        QStringLiteral("Your account and data are on the server that QUORVEL_SERVER_ADDRESS names, shared with your "
                       "team. An address saved here is used once that variable is unset.");
    qputenv("QUORVEL_SERVER_ADDRESS", "host=/nonexistent/quorvel");
    // SetUp() ran before the variable was set, so the services are ended here and the next ones
    // are built with it in place.
    endServices();
    AccountSettingsModel settings;
    settings.setServices(&services());
    EXPECT_EQ(services().serverAddress(), QStringLiteral("host=/nonexistent/quorvel"));
    EXPECT_EQ(settings.serverNote(), fromEnvironment);
    EXPECT_TRUE(settings.saveServerAddress(QStringLiteral("db.example.org")));
    // The saved address changes nothing in the note, because the variable still decides which
    // server is in use.
    EXPECT_EQ(settings.serverNote(), fromEnvironment);
    // The variable belongs to the whole process and would otherwise reach the tests that run after
    // this one. The checks above are all EXPECTs, which do not leave the test on failure, so this
    // line is still reached.
    qunsetenv("QUORVEL_SERVER_ADDRESS");
    endServices();
}

} // namespace
