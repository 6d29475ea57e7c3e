/*
 * Registers, signs in, signs out and deletes accounts with AuthClient and checks both its answers
 * and the files it leaves behind. Accounts live in store.sqlite, which DocumentStore shares, while
 * a session file beside it says who is signed in. Many tests act through services() and then ask
 * restartedClient() what a new process would find in the same files. Tasks run to their end
 * through test::runTask(), and errorCode() turns a failing one into a number to compare.
 */
#include "platform/auth/AccountUid.h"
#include "platform/auth/AuthClient.h"
#include "platform/auth/AuthErrorCode.h"
#include "platform/auth/PasswordHasher.h"
#include "platform/store/DocumentStore.h"
#include "platform/store/SqliteConnection.h"
#include "platform/system/AppError.h"
#include "platform/system/ErrorDomains.h"
#include "support/RunTask.h"
#include "support/WithServices.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <optional>
#include <vector>

using namespace quorvel;

namespace {

// services() is the test's client, made on first use (after the test laid
// out its files), as the application makes it at start.
class AuthClientTest : public test::WithServices<AuthClient>
{
protected:
    // A client as a new process would make it over the same files.
    std::unique_ptr<AuthClient> restartedClient() const
    {
        return std::make_unique<AuthClient>(databasePath(), dataFolder());
    }

    QString sessionPath() const { return dataFolder() + QLatin1Char('/') + QLatin1String(AuthClient::sessionFileName); }
    QString databasePath() const { return dataFolder() + QStringLiteral("/store.sqlite"); }

    // The authentication error code a task ends with, or 0 on success.
    template<typename T>
    static int errorCode(QCoro::Task<T> task)
    {
        // 0 stands for success, so a task that should have failed shows up as a mismatch with the
        // expected code. An exception other than AppError goes on to the test and fails it there.
        try {
            test::runTask(std::move(task));
            return 0;
        } catch (const AppError &error) {
            EXPECT_EQ(error.domain(), errorDomain::auth);
            return error.code();
        }
    }

    AuthUser createUser(AuthClient &client, const QString &email, const QString &password = QStringLiteral("secret1"))
    {
        return test::runTask(client.createUser(email, password));
    }

    // Every value of the accounts table, as text, for leak checks.
    QByteArray accountTableDump() const
    {
        store::SqliteConnection file(databasePath());
        auto rows = file.cached(QStringLiteral("SELECT uid, email, email_key, display_name, password_hash,"
                                               " session_token_hash FROM auth_accounts"));
        QByteArray dump;
        while (rows->step()) {
            // Six columns, as in the SELECT above; the bar after each value keeps neighbours from
            // running together into a false match.
            for (int column = 0; column < 6; ++column)
                dump += rows->columnBlob(column) + '|';
        }
        return dump;
    }

    static mode_t modeOf(const QString &path)
    {
        struct stat status;
        EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0) << path.toStdString();
        // st_mode also carries the file type; the mask leaves just the permission bits, so a
        // regular file's 0100600 becomes 0600.
        return status.st_mode & 0777;
    }
};

TEST_F(AuthClientTest, RegisterSignOutSignInAndRestoreAcrossARestart)
{
    AuthClient &client = services();
    EXPECT_FALSE(client.currentUser());

    const AuthUser created = createUser(client, QStringLiteral("Ada@Example.org"));
    EXPECT_TRUE(AccountUid::isWellFormed(created.uid)) << created.uid.toStdString();
    EXPECT_EQ(created.email, QStringLiteral("Ada@Example.org"));
    EXPECT_EQ(client.currentUser(), created);

    // A new process finds the session.
    EXPECT_EQ(restartedClient()->currentUser(), created);

    client.signOut();
    EXPECT_FALSE(client.currentUser());
    EXPECT_FALSE(QFile::exists(sessionPath()));
    EXPECT_FALSE(restartedClient()->currentUser());

    // The address matches whatever its case.
    const AuthUser signedIn =
        test::runTask(client.signIn(QStringLiteral("ada@example.ORG"), QStringLiteral("secret1")));
    EXPECT_EQ(signedIn, created);
    auto restarted = restartedClient();
    EXPECT_EQ(restarted->currentUser(), created);

    // Signing out in the new process ends the session for good.
    restarted->signOut();
    EXPECT_FALSE(restartedClient()->currentUser());
}

TEST_F(AuthClientTest, FailuresCarryTheirCodes)
{
    // One account exists and nobody is signed in, so each case below starts from the same state
    // and none may change it.
    AuthClient &client = services();
    createUser(client, QStringLiteral("ada@example.org"));
    client.signOut();

    // The create field chooses between createUser() and signIn(). The address in capitals shows
    // that uniqueness ignores case. Five characters are too few for a password, while the seven of
    // secret1 will do.
    const struct
    {
        const char *email;
        const char *password;
        bool create;
        AuthErrorCode expected;
    } cases[] = {
        {"ada@example.org", "wrong-password", false, AuthErrorCode::WrongPassword},
        {"nobody@example.org", "secret1", false, AuthErrorCode::UserNotFound},
        {"not-an-address", "secret1", false, AuthErrorCode::InvalidEmail},
        {"ADA@EXAMPLE.ORG", "another1", true, AuthErrorCode::EmailAlreadyInUse},
        {"ada@example", "secret1", true, AuthErrorCode::InvalidEmail},
        {" ada@example.org", "secret1", true, AuthErrorCode::InvalidEmail},
        {"", "secret1", true, AuthErrorCode::InvalidEmail},
        {"new@example.org", "12345", true, AuthErrorCode::WeakPassword},
        {"new@example.org", "", true, AuthErrorCode::WeakPassword},
    };
    for (const auto &c : cases) {
        const QString email = QString::fromUtf8(c.email);
        const QString password = QString::fromUtf8(c.password);
        const int code =
            c.create ? errorCode(client.createUser(email, password)) : errorCode(client.signIn(email, password));
        EXPECT_EQ(code, int(c.expected)) << c.email << " / " << c.password;
        EXPECT_FALSE(client.currentUser());
    }
    EXPECT_FALSE(QFile::exists(sessionPath()));
}

TEST_F(AuthClientTest, PasswordsAndTokensAreNeverStoredInTheClear)
{
    AuthClient &client = services();
    createUser(client, QStringLiteral("ada@example.org"), QStringLiteral("correct horse"));

    const QByteArray dump = accountTableDump();
    EXPECT_TRUE(dump.contains("$argon2id$"));
    // At libsodium's interactive limits: the test programs' lower ones never reach the app.
    EXPECT_TRUE(dump.contains("$m=65536,t=2,p=1$")) << dump.toStdString();
    EXPECT_FALSE(dump.contains("correct horse"));

    QFile session(sessionPath());
    ASSERT_TRUE(session.open(QIODevice::ReadOnly));
    const QByteArray sessionText = session.readAll();
    EXPECT_FALSE(sessionText.contains("correct horse"));
    EXPECT_FALSE(dump.contains(sessionText));

    EXPECT_EQ(modeOf(databasePath()), 0600u);
}

TEST_F(AuthClientTest, SessionFileIsOwnerOnlyWhateverTheUmask)
{
    // With umask 0 a file keeps the very mode it is created with, so a loose one would show. The
    // umask belongs to the whole process and is put back as soon as the account is made.
    const mode_t previous = ::umask(0);
    createUser(services(), QStringLiteral("ada@example.org"));
    ::umask(previous);

    struct stat status;
    ASSERT_EQ(::stat(QFile::encodeName(sessionPath()).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
}

TEST_F(AuthClientTest, ATamperedSessionDoesNotSignIn)
{
    // Bob registers last, so the session file holds his uid and token, and Ada has been signed
    // out.
    const AuthUser ada = createUser(services(), QStringLiteral("ada@example.org"));
    services().signOut();
    const AuthUser bob = createUser(services(), QStringLiteral("bob@example.org"));

    // Bob's token with Ada's uid, then a file that is not a session at all.
    QFile file(sessionPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray text = file.readAll();
    file.close();
    // Only the uid changes; the token stays Bob's, so it has to be checked against the account
    // named beside it.
    text.replace(bob.uid.toUtf8(), ada.uid.toUtf8());
    for (const QByteArray &contents : {text, QByteArray("not json")}) {
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(contents);
        file.close();
        EXPECT_FALSE(restartedClient()->currentUser());
        EXPECT_FALSE(QFile::exists(sessionPath()));
    }
}

TEST_F(AuthClientTest, DeletingTheAccountSignsOutAndFreesTheAddress)
{
    AuthClient &client = services();
    EXPECT_EQ(errorCode(client.deleteCurrentUser()), int(AuthErrorCode::NoSignedInUser));

    const AuthUser first = createUser(client, QStringLiteral("ada@example.org"));
    test::runTask(client.deleteCurrentUser());
    EXPECT_FALSE(client.currentUser());
    EXPECT_FALSE(QFile::exists(sessionPath()));
    EXPECT_EQ(errorCode(client.signIn(QStringLiteral("ada@example.org"), QStringLiteral("secret1"))),
              int(AuthErrorCode::UserNotFound));

    const AuthUser second = createUser(client, QStringLiteral("ada@example.org"));
    // The address can be used again but the uid can't: documents stored under the old uid would
    // otherwise pass to the new account.
    EXPECT_NE(second.uid, first.uid);
}

TEST_F(AuthClientTest, StateListenersHearTheCurrentStateAndEveryChangeUntilRemoved)
{
    AuthClient &client = services();
    std::vector<std::optional<AuthUser>> heard;
    auto context = std::make_unique<QObject>();
    // This listener has no context object, so it is removed through its id; the next one is tied
    // to the life of context instead.
    const auto id =
        client.addStateListener(nullptr, [&](const std::optional<AuthUser> &user) { heard.push_back(user); });
    int contextCalls = 0;
    client.addStateListener(context.get(), [&](const std::optional<AuthUser> &) { ++contextCalls; });

    // The first call, with the current state, is waited for in the event loop, so it need not come
    // from within addStateListener().
    ASSERT_TRUE(test::processEventsUntil([&] { return heard.size() == 1; }));
    EXPECT_FALSE(heard[0]);

    const AuthUser ada = createUser(client, QStringLiteral("ada@example.org"));
    client.signOut();
    // Three calls: nobody, Ada, nobody. No events are processed between signOut() and here, so the
    // last call must come before signOut() returns.
    ASSERT_EQ(heard.size(), 3u);
    EXPECT_EQ(heard[1], ada);
    EXPECT_FALSE(heard[2]);
    EXPECT_EQ(contextCalls, 3);

    client.removeStateListener(id);
    context.reset();
    test::runTask(client.signIn(QStringLiteral("ada@example.org"), QStringLiteral("secret1")));
    EXPECT_EQ(heard.size(), 3u);
}

TEST_F(AuthClientTest, AnAccountAndItsDocumentAreStoredTogetherOrNotAtAll)
{
    // The fields come from a function because the uid doesn't exist until createUser() picks one;
    // the same uid becomes the document's id under users.
    const AccountDocument profile{QStringLiteral("users"), [](const QString &uid) {
                                      return store::Map{{"uid", uid}, {"fullName", "A. Lovelace"}};
                                  }};
    AuthClient &client = services();
    const AuthUser ada = test::runTask(client.createUser(QStringLiteral("ada@example.org"), QStringLiteral("secret1"),
                                                         QStringLiteral("Ada"), profile));
    EXPECT_EQ(ada.displayName, QStringLiteral("Ada"));
    EXPECT_EQ(restartedClient()->currentUser(), ada);
    store::DocumentStore documents(databasePath());
    const store::DocumentSnapshot stored = test::runTask(documents.getDocument(QStringLiteral("users/") + ada.uid));
    ASSERT_TRUE(stored.exists());
    EXPECT_EQ(stored.data(), (store::Map{{"uid", ada.uid}, {"fullName", "A. Lovelace"}}));

    // The document's insert fails after the account's: neither stays.
    {
        // The trigger is stored in the database, so it also stops inserts made over the client's
        // connection. The table it watches exists by now, since Ada's document is in it.
        store::SqliteConnection file(databasePath());
        file.execute("CREATE TRIGGER no_documents BEFORE INSERT ON store_documents"
                     " BEGIN SELECT RAISE(ABORT, 'the disk is full'); END");
    }
    EXPECT_EQ(
        errorCode(client.createUser(QStringLiteral("bob@example.org"), QStringLiteral("secret1"), QString(), profile)),
        int(AuthErrorCode::InternalError));
    EXPECT_EQ(client.currentUser(), ada);
    EXPECT_EQ(errorCode(client.signIn(QStringLiteral("bob@example.org"), QStringLiteral("secret1"))),
              int(AuthErrorCode::UserNotFound));
    // The one document is Ada's; a second would mean that half of Bob's registration was kept.
    EXPECT_EQ(test::runTask(documents.getDocuments(store::Query(QStringLiteral("users")))).size(), 1u);
}

// The accounts open the store's file while the store has it open. Another
// program that opens, reads and closes it (the sqlite3 tool, a backup) must
// leave the write-ahead log alone: later accounts stay visible to it and to
// a restarted client.
TEST_F(AuthClientTest, AnotherProgramReadingTheStoreFileMissesNoLaterAccount)
{
    // This runs a separate process because POSIX file locks belong to a process, so a second
    // connection in this one would not behave like another program's. The helper prints the number
    // of rows in the table it is given.
    const auto countedByAnotherProgram = [this] {
        QProcess peek;
        peek.start(QStringLiteral(STORE_TEST_HELPER),
                   {databasePath(), QStringLiteral("peek"), QStringLiteral("auth_accounts")});
        EXPECT_TRUE(peek.waitForFinished(10000));
        EXPECT_EQ(peek.exitCode(), 0) << peek.readAllStandardError().toStdString();
        return peek.readAllStandardOutput().trimmed();
    };
    // The store opens the file first and stays open to the end, so the helper is never the last to
    // close it.
    store::DocumentStore documents(databasePath());
    test::runTask(documents.setDocument(QStringLiteral("rooms/r"), store::Map{{"title", "Weekly"}}));
    AuthClient &client = services();
    createUser(client, QStringLiteral("ada@example.org"));
    EXPECT_EQ(countedByAnotherProgram(), "1");
    // SQLite removes the log when the last connection closes. The helper has just closed its own,
    // so a missing log would mean that it took itself for the last one while the store and the
    // client were still using the file.
    EXPECT_TRUE(QFile::exists(databasePath() + QStringLiteral("-wal")));

    const AuthUser bob = createUser(client, QStringLiteral("bob@example.org"));
    EXPECT_EQ(countedByAnotherProgram(), "2");
    EXPECT_EQ(restartedClient()->currentUser(), bob);
}

TEST_F(AuthClientTest, AccountsOfAnEarlierVersionWithoutNamesStillSignIn)
{
    const QString uid(28, QLatin1Char('a'));
    {
        // The older table has no display_name column. The block closes this connection before
        // services() first opens the file and has to cope with the old layout.
        store::SqliteConnection file(databasePath());
        file.execute("CREATE TABLE auth_accounts (uid TEXT PRIMARY KEY NOT NULL, email TEXT NOT NULL,"
                     " email_key TEXT NOT NULL UNIQUE, password_hash BLOB NOT NULL, session_token_hash BLOB)");
        auto insert = file.cached(
            QStringLiteral("INSERT INTO auth_accounts (uid, email, email_key, password_hash) VALUES (?1, ?2, ?3, ?4)"));
        insert->bind(1, uid).bind(2, QStringLiteral("Ada@example.org")).bind(3, QStringLiteral("ada@example.org"));
        insert->bind(4, PasswordHasher::hash(QStringLiteral("secret1"))).run();
    }
    const AuthUser ada = test::runTask(services().signIn(QStringLiteral("ada@example.org"), QStringLiteral("secret1")));
    EXPECT_EQ(ada, (AuthUser{uid, QStringLiteral("Ada@example.org"), QString()}));
    // Bob has a name, so storing him and reading him back needs the column the old table lacked.
    const AuthUser bob = test::runTask(
        services().createUser(QStringLiteral("bob@example.org"), QStringLiteral("secret1"), QStringLiteral("Bob")));
    EXPECT_EQ(restartedClient()->currentUser(), bob);
}

TEST_F(AuthClientTest, TroubleWithTheStoredDataAtStartIsReportedAndNothingIsReset)
{
    enum class Damage { None, Deleted, Emptied, Garbage, AccountGone };
    const QString damaged = QStringLiteral("The document store's database is damaged: file is not a database");
    // Whether a missing file is trouble depends on the session: with one it is reported as lost,
    // without one it looks like a first run. An empty or unreadable file is reported either way.
    const struct
    {
        const char *name;
        bool signedIn;
        Damage damage;
        QString reason; // empty: nothing to report
    } cases[] = {
        {"first run", false, Damage::Deleted, {}},
        {"signed out", false, Damage::None, {}},
        {"signed in, file deleted", true, Damage::Deleted, "the file is missing, although you were signed in"},
        {"signed in, file emptied", true, Damage::Emptied, "the file is empty"},
        {"signed out, file emptied", false, Damage::Emptied, "the file is empty"},
        {"signed in, file damaged", true, Damage::Garbage, damaged},
        {"signed out, file damaged", false, Damage::Garbage, damaged},
        {"signed in, account gone", true, Damage::AccountGone, "your account is no longer in it"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        {
            // The earlier client lives in this block, so its connection is closed before the file
            // is damaged. On the last close SQLite folds the write-ahead log into the main file,
            // and no copy of the data stays beside it.
            AuthClient previousRun(databasePath(), dataFolder());
            createUser(previousRun, QStringLiteral("ada@example.org"));
            if (!c.signedIn)
                previousRun.signOut();
        }
        QFile file(databasePath());
        switch (c.damage) {
        case Damage::None:
            break;
        case Damage::Deleted:
            ASSERT_TRUE(file.remove());
            break;
        case Damage::Emptied:
            ASSERT_TRUE(file.resize(0));
            break;
        case Damage::Garbage:
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            // A SQLite database begins with a fixed header; 4096 bytes of x have none, so SQLite
            // says the file is not a database.
            file.write(QByteArray(4096, 'x'));
            file.close();
            break;
        case Damage::AccountGone:
            // The file stays valid and just loses its rows, so the session names an account that
            // can't be found. The temporary connection closes at the end of the statement.
            store::SqliteConnection(databasePath()).execute("DELETE FROM auth_accounts");
            break;
        }

        auto client = restartedClient();
        EXPECT_FALSE(client->currentUser());
        if (c.reason.isEmpty())
            EXPECT_FALSE(client->startupProblem());
        else
            EXPECT_EQ(client->startupProblem(), (StartupProblem{databasePath(), c.reason}));
        // Nothing was reset behind the user's back.
        EXPECT_EQ(QFile::exists(sessionPath()), c.signedIn);
        // A mere start must not make a deleted database again, which would hide the loss at the
        // next one.
        EXPECT_EQ(QFile::exists(databasePath()), c.damage != Damage::Deleted);
        // Closed before the files are removed, so that the next case starts without either.
        client.reset();
        QFile::remove(databasePath());
        QFile::remove(sessionPath());
    }
}

TEST_F(AuthClientTest, TheDataFolderAndTheStoreFilesAreOwnerOnlyWhoeverMakesThem)
{
    // Clears the umask on construction and restores it on destruction, so it is put back even
    // where an exception ends the test early.
    struct Umask
    {
        mode_t previous = ::umask(0);
        ~Umask() { ::umask(previous); }
    } openUmask;
    // Each maker returns the object that holds the file open, as a QObject so that all fit one
    // type; the caller keeps it while it looks at the modes.
    const auto byTheStore = [](const QString &folder) -> std::unique_ptr<QObject> {
        auto documents = std::make_unique<store::DocumentStore>(folder + QStringLiteral("/store.sqlite"));
        test::runTask(documents->setDocument(QStringLiteral("rooms/r"), store::Map{{"title", "Weekly"}}));
        return documents;
    };
    const auto byTheAccounts = [](const QString &folder) -> std::unique_ptr<QObject> {
        auto client = std::make_unique<AuthClient>(folder + QStringLiteral("/store.sqlite"), folder);
        test::runTask(client->createUser(QStringLiteral("ada@example.org"), QStringLiteral("secret1")));
        return client;
    };
    // Files an earlier version left open to everyone, with the -wal and -shm
    // files a crash leaves behind.
    const auto leftOpenEarlier = [&](const QString &folder) {
        // The returned store is dropped at once, which closes the file before its mode is changed
        // by hand.
        byTheStore(folder);
        // Append creates a file that is missing and keeps the contents of one that is there. Empty
        // ones get 64 bytes; then all three files become readable by everyone (0644), and the
        // folder too (0755).
        for (const char *name : {"", "-wal", "-shm"}) {
            QFile file(folder + QStringLiteral("/store.sqlite") + QLatin1String(name));
            EXPECT_TRUE(file.open(QIODevice::Append));
            if (file.size() == 0)
                file.write(QByteArray(64, '\0'));
            ::chmod(QFile::encodeName(file.fileName()).constData(), 0644);
        }
        ::chmod(QFile::encodeName(folder).constData(), 0755);
        // Opening the store a second time must tighten the modes of what it finds, not just of
        // what it creates.
        return byTheStore(folder);
    };
    const struct
    {
        const char *name;
        std::function<std::unique_ptr<QObject>(const QString &folder)> make;
    } cases[] = {
        {"the store", byTheStore},
        {"the accounts", byTheAccounts},
        {"an earlier version", leftOpenEarlier},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Neither this folder nor its parent exists yet, so the maker has to create both, and no
        // case meets another's files.
        const QString folder = dataFolder() + QStringLiteral("/") + QString::fromUtf8(c.name) + QStringLiteral("/data");
        const auto maker = c.make(folder);
        EXPECT_EQ(modeOf(folder), 0700u);
        // The -wal and -shm files exist while the file is open.
        for (const char *name : {"store.sqlite", "store.sqlite-wal", "store.sqlite-shm"})
            EXPECT_EQ(modeOf(folder + QLatin1Char('/') + QLatin1String(name)), 0600u) << name;
    }
}

TEST(AccountUidTest, GeneratedUidsAreTwentyEightLettersAndDigits)
{
    QSet<QString> seen;
    for (int i = 0; i < 200; ++i) {
        const QString uid = AccountUid::generate();
        EXPECT_TRUE(AccountUid::isWellFormed(uid)) << uid.toStdString();
        seen.insert(uid);
    }
    EXPECT_EQ(seen.size(), 200);
    // Refused are a uid that is too short, one with a hyphen and one with an accented letter,
    // which Unicode counts as a letter but the uid's alphabet doesn't include.
    EXPECT_FALSE(AccountUid::isWellFormed(QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaaaaa")));
    EXPECT_FALSE(AccountUid::isWellFormed(QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaaaaa-")));
    EXPECT_FALSE(AccountUid::isWellFormed(QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaaaaaé")));
}

} // namespace
