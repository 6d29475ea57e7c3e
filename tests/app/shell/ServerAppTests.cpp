// The application on a shared server (the test command's private
// PostgreSQL, tests/support/TestServer): signing up, in and out with the
// same screens' texts as on this computer, resuming a session without the
// password, a server that cannot be reached, and two "computers" sharing a
// recording's chat: two processes of app_test_helper, each with its own
// data folder, home and secret store.

#include "app/library/LibraryViewModel.h"
#include "app/shell/AppServices.h"
#include "support/WithServices.h"

#include "platform/auth/AuthClient.h"
#include "platform/auth/AuthErrorCode.h"
#include "platform/auth/ServerSession.h"
#include "platform/secrets/SecretStore.h"
#include "platform/storage/ObjectStorage.h"
#include "platform/store/DocumentStore.h"
#include "platform/system/Detached.h"
#include "services/AuthService.h"
#include "services/ChatRoomService.h"
#include "services/EmailDirectory.h"
#include "services/RecordingChatRooms.h"
#include "services/UserService.h"
#include "support/RunTask.h"
#include "support/TestServer.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

using namespace quorvel;
using namespace quorvel::test;

namespace {

class ServerAppTest : public WithServices<AppServices>
{
protected:
    void SetUp() override
    {
        WithServices::SetUp();
        server = TestServer::instance();
        if (!server)
            GTEST_SKIP() << "no test server: QUORVEL_TEST_POSTGRES is not set (scripts/test-postgres.sh)";
        useAddress(server->address());
    }

    void TearDown() override
    {
        WithServices::TearDown();
        qunsetenv("QUORVEL_SERVER_ADDRESS");
    }

    // The address the next services are made with, as a restart would.
    void useAddress(const QString &address)
    {
        endServices();
        qputenv("QUORVEL_SERVER_ADDRESS", address.toUtf8());
    }

    static QString uniqueEmail(const QString &name)
    {
        static int count = 0;
        return QStringLiteral("%1.%2.%3@example.org").arg(name).arg(QCoreApplication::applicationPid()).arg(++count);
    }

    QString signUp(const QString &email, const QString &name)
    {
        runTask(services().auth().createAccount(email, QStringLiteral("secret password"), name, QString()));
        EXPECT_FALSE(services().auth().showError()) << services().auth().errorDescription().toStdString();
        return services().auth().isSignedIn() ? services().auth().userSession()->uid : QString();
    }

    // Every file under `folder` that holds `text`.
    static QStringList filesHolding(const QString &folder, const QByteArray &text)
    {
        QStringList holding;
        QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            if (file.open(QIODevice::ReadOnly) && file.readAll().contains(text))
                holding.append(file.fileName());
        }
        return holding;
    }

    TestServer *server = nullptr;
};

TEST_F(ServerAppTest, SigningUpKeepsNoPasswordAndTheNextStartResumesTheSession)
{
    EXPECT_EQ(services().serverAddress(), server->address().trimmed());
    const QString email = uniqueEmail("ann");
    const QString uid = signUp(email, QStringLiteral("Ann"));
    ASSERT_FALSE(uid.isEmpty());
    ASSERT_TRUE(processEventsUntil([&] { return services().users().currentUser().has_value(); }));
    EXPECT_EQ(services().users().currentUser()->fullName, "Ann"); // the profile, read back from the server

    // Nothing on this computer holds the password; the login's secret is in
    // the secret store, not in the session file.
    const QString home = qEnvironmentVariable("HOME");
    for (const QString &folder : {dataFolder(), home})
        EXPECT_TRUE(filesHolding(folder, "secret password").isEmpty()) << folder.toStdString();
    QFile session(dataFolder() + QLatin1Char('/') + QLatin1String(ServerSession::sessionFileName));
    ASSERT_TRUE(session.open(QIODevice::ReadOnly));
    const QByteArray saved = session.readAll();
    EXPECT_TRUE(saved.contains(uid.toUtf8()));
    EXPECT_EQ(session.permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);

    // The next start resumes the session and reads as the account.
    useAddress(server->address());
    ASSERT_TRUE(services().authClient().currentUser().has_value());
    EXPECT_EQ(services().authClient().currentUser()->uid, uid);
    runTask(services().users().fetchUser());
    ASSERT_TRUE(services().users().currentUser().has_value());
    EXPECT_EQ(services().users().currentUser()->fullName, "Ann");

    // Signing out ends this computer's login on the server too.
    const std::optional<QString> role = [&]() -> std::optional<QString> {
        const QJsonObject object = QJsonDocument::fromJson(saved).object();
        return object.value(QStringLiteral("role")).toString();
    }();
    ASSERT_TRUE(role && !role->isEmpty());
    services().auth().signOut();
    EXPECT_FALSE(session.exists());
    ASSERT_TRUE(processEventsUntil([&] { return !services().secrets().value(ServerSession::secretName(*role)); }));
}

TEST_F(ServerAppTest, TheObjectsGoWithTheStoreToTheServer)
{
    const QString uid = signUp(uniqueEmail("oli"), QStringLiteral("Oli"));
    ASSERT_FALSE(uid.isEmpty());
    runTask(services().store().setDocument("chatrooms/r1", {{"participantIds", store::Array{uid}}}));
    const QString path = "chat_media/r1/" + uid + "/photo.jpg";
    runTask(services().objects().putObject(path, "bytes"));
    EXPECT_EQ(server->value("SELECT encode(data, 'escape') FROM quorvel.objects WHERE path = $1", {path.toUtf8()}),
              "bytes");
    EXPECT_EQ(services().objects().baseAddress(), QUrl("quorvel-server:"));
    EXPECT_FALSE(QFileInfo::exists(dataFolder() + "/storage"));

    // Without a server the objects stay in this computer's folder.
    endServices();
    qunsetenv("QUORVEL_SERVER_ADDRESS");
    EXPECT_EQ(services().objects().baseAddress(), QUrl::fromLocalFile(dataFolder() + "/storage"));
}

TEST_F(ServerAppTest, DeletingTheAccountRemovesItsDataAndItsLoginsFromTheServer)
{
    const QString email = uniqueEmail("dan");
    const QString uid = signUp(email, QStringLiteral("Dan"));
    ASSERT_FALSE(uid.isEmpty());
    runTask(services().auth().deleteAccount());
    EXPECT_FALSE(services().authClient().currentUser());
    EXPECT_EQ(errorOf(services().authClient().signIn(email, QStringLiteral("secret password"))).code(),
              int(AuthErrorCode::UserNotFound));
    EXPECT_EQ(server->value("SELECT count(*) FROM quorvel.documents WHERE collection LIKE '%' || $1 || '%'"
                            " OR document_id = $1",
                            {uid.toUtf8()}),
              "0");
    EXPECT_EQ(
        server->value("SELECT count(*) FROM pg_roles WHERE rolname LIKE 'quorvel\\_' || $1 || '%' AND rolcanlogin",
                      {uid.toUtf8()}),
        "0");
}

TEST_F(ServerAppTest, FailuresShowTheTextsOfTheSignInScreen)
{
    const QString email = uniqueEmail("bob");
    signUp(email, QStringLiteral("Bob"));
    services().auth().signOut();
    const struct
    {
        const char *name;
        std::function<QCoro::Task<>(AuthService &)> attempt;
        QString text;
    } cases[] = {
        {"wrong password",
         [&](AuthService &auth) { return withoutResult(auth.signIn(email, QStringLiteral("not the password"))); },
         QStringLiteral("Incorrect password")},
        {"no such account",
         [&](AuthService &auth) {
             return withoutResult(auth.signIn(uniqueEmail("nobody"), QStringLiteral("x1234567")));
         },
         QStringLiteral("No account found with this email")},
        {"address in use",
         [&](AuthService &auth) {
             return auth.createAccount(email, QStringLiteral("another one"), QString(), QString());
         },
         QStringLiteral("This email is already registered")},
        {"weak password",
         [&](AuthService &auth) {
             return auth.createAccount(uniqueEmail("weak"), QStringLiteral("12345"), QString(), QString());
         },
         QStringLiteral("Password should be at least 6 characters")},
    };
    for (const auto &row : cases) {
        services().auth().setShowError(false);
        runTask(row.attempt(services().auth()));
        EXPECT_TRUE(services().auth().showError()) << row.name;
        EXPECT_EQ(services().auth().errorDescription(), row.text) << row.name;
        EXPECT_FALSE(services().auth().isSignedIn()) << row.name;
    }
}

TEST_F(ServerAppTest, AServerThatCannotBeReachedSaysSo)
{
    const QString nowhere = QStringLiteral("host=/nonexistent/quorvel");
    useAddress(nowhere);
    runTask(services().auth().signIn(uniqueEmail("cid"), QStringLiteral("secret password")));
    EXPECT_EQ(services().auth().errorDescription(),
              QStringLiteral("Network error. Please check your connection. The server at “%1” cannot be reached.")
                  .arg(nowhere));
    runTask(
        services().auth().createAccount(uniqueEmail("cid"), QStringLiteral("secret password"), QString(), QString()));
    EXPECT_TRUE(services().auth().errorDescription().endsWith(QStringLiteral("cannot be reached.")));
    EXPECT_FALSE(services().auth().isSignedIn());
}

// A server with no connection to spare says it is busy, with the reason,
// never that it is not set up for this app.
TEST_F(ServerAppTest, AServerWithNoConnectionToSpareSaysItIsBusy)
{
    const QString email = uniqueEmail("dee");
    signUp(email, QStringLiteral("Dee"));
    services().auth().signOut();
    TestServer *server = TestServer::instance();
    server->execute("DO $$ BEGIN EXECUTE format('ALTER DATABASE %I CONNECTION LIMIT 0', current_database()); END $$");
    runTask(withoutResult(services().auth().signIn(email, QStringLiteral("secret password"))));
    server->execute("DO $$ BEGIN EXECUTE format('ALTER DATABASE %I CONNECTION LIMIT -1', current_database()); END $$");
    EXPECT_TRUE(services().auth().errorDescription().endsWith(
        QStringLiteral("is busy. The server has no connection to spare for this sign-in right now.")))
        << services().auth().errorDescription().toStdString();
    EXPECT_FALSE(services().auth().isSignedIn());
}

// One "computer": app_test_helper in a folder of its own (data, home and
// secret store), on the test server; its output lines as they come.
class Computer
{
public:
    Computer(const QString &address, const QStringList &arguments)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QUORVEL_SERVER_ADDRESS"), address);
        for (const char *variable : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"})
            environment.insert(QLatin1String(variable), m_folder.filePath(QLatin1String(variable)));
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput,
                         [this] { m_output += m_process.readAllStandardOutput(); });
        m_process.start(QStringLiteral(APP_TEST_HELPER), QStringList{m_folder.path()} + arguments);
    }

    ~Computer()
    {
        if (m_process.state() != QProcess::NotRunning && !m_process.waitForFinished(10000))
            m_process.kill();
    }

    // Waits (a bounded while) for a line starting with `start`; its rest.
    std::optional<QString> waitFor(const QByteArray &start)
    {
        const auto line = [&]() -> std::optional<QString> {
            for (const QByteArray &each : m_output.split('\n')) {
                if (each.startsWith(start))
                    return QString::fromUtf8(each.mid(start.size()));
            }
            return std::nullopt;
        };
        // The helper gives up by itself after its own bound, so this waits
        // for its line or its end rather than a shorter bound of its own.
        processEventsUntil([&] { return line() || m_process.state() == QProcess::NotRunning; }, 12000);
        m_process.waitForReadyRead(0);
        return line();
    }

    const QByteArray &output() const { return m_output; }
    // Its exit code once it has ended (waitForFinished says false for a
    // process that ended already), -1 while it still runs after 10 s.
    int exitCode()
    {
        const bool ended = m_process.state() == QProcess::NotRunning || m_process.waitForFinished(10000);
        return ended ? m_process.exitCode() : -1;
    }

private:
    QTemporaryDir m_folder;
    QProcess m_process;
    QByteArray m_output;
};

TEST_F(ServerAppTest, TwoComputersShareARecordingsChatAndTheOtherLibraryShowsIt)
{
    const QString beasEmail = uniqueEmail("bea");
    Computer bea(server->address(), {beasEmail, QStringLiteral("bea's password")});
    const std::optional<QString> beasUid = bea.waitFor("uid ");
    ASSERT_TRUE(beasUid) << bea.output().toStdString();
    // Ann finds Bea by her address: the server keeps its entry with her account.
    EXPECT_EQ(server->value("SELECT quorvel.stored('email-directory', $1) ->> 'uid'",
                            {EmailDirectory::key(beasEmail).toUtf8()}),
              beasUid->toUtf8());

    // Ann asks Bea to become a contact, Bea accepts, and Ann shares.
    Computer ann(server->address(), {uniqueEmail("ann"), QStringLiteral("ann's password"), beasEmail});
    ASSERT_TRUE(ann.waitFor("sharing")) << ann.output().toStdString();
    QElapsedTimer sharing;
    sharing.start();
    const std::optional<QString> shown = bea.waitFor("shown ");
    const qint64 elapsed = sharing.elapsed();
    // How soon is the store benchmark's to measure; a busy test machine may
    // take longer than a second, so it is recorded here, not asserted.
    RecordProperty("sharedToShownMs", int(elapsed));
    ASSERT_TRUE(shown) << bea.output().toStdString();
    EXPECT_EQ(*shown, "recording-1");
    EXPECT_TRUE(ann.waitFor("shared")) << ann.output().toStdString();
    EXPECT_EQ(ann.exitCode(), 0);
    EXPECT_EQ(bea.exitCode(), 0);
}

// This computer's login is refused by the server (ended elsewhere, or
// disabled): the library says so and offers to sign in again, which signs
// out to the sign-in screen; signed out, the store reads again.
TEST_F(ServerAppTest, ARefusedLoginIsShownAndSigningInAgainLeadsToTheSignInScreen)
{
    const QString uid = signUp(uniqueEmail("cy"), QStringLiteral("Cy"));
    ASSERT_FALSE(uid.isEmpty());
    LibraryViewModel library;
    library.setServices(&services());
    library.setStore(&services().store());
    bool read = false;
    const store::ListenerRegistration listening = services().store().addSnapshotListener(
        store::Query(QStringLiteral("chatrooms")), [&](const store::QuerySnapshot &) { read = true; });
    ASSERT_TRUE(processEventsUntil([&] { return read; }));
    EXPECT_FALSE(library.canSignInAgain());

    const QByteArray role = server->value("SELECT role_name FROM quorvel.logins WHERE uid = $1", {uid.toUtf8()});
    server->execute(QByteArray("ALTER ROLE \"" + role + "\" NOLOGIN").constData());
    server->execute("SELECT pg_terminate_backend(pid, 5000) FROM pg_stat_activity WHERE usename = $1", {role});
    ASSERT_TRUE(processEventsUntil([&] {
        clock().advance(std::chrono::milliseconds(250));
        return library.canSignInAgain();
    }));
    EXPECT_EQ(library.storeNotice(),
              QStringLiteral("This computer's sign-in to the server was refused: it was ended or disabled. "
                             "The library shows changes again once you sign in again."));

    library.signOut();
    EXPECT_FALSE(services().auth().isSignedIn());
    ASSERT_TRUE(processEventsUntil([&] {
        clock().advance(std::chrono::milliseconds(250));
        return library.storeNotice().isEmpty();
    }));
    EXPECT_FALSE(library.canSignInAgain());
    EXPECT_TRUE(listening.isActive());
}

// A server that cannot be reached (it went away, or was never there): the
// app stays responsive, and the library says what it waits for once its
// listener has failed for a while.
class ServerGoneTest : public WithServices<AppServices>
{
protected:
    void SetUp() override
    {
        WithServices::SetUp();
        qputenv("QUORVEL_SERVER_ADDRESS", "host=/nonexistent/quorvel");
    }

    void TearDown() override
    {
        WithServices::TearDown();
        qunsetenv("QUORVEL_SERVER_ADDRESS");
    }
};

TEST_F(ServerGoneTest, TheLibrarySaysItWaitsForTheServer)
{
    LibraryViewModel library;
    library.setServices(&services());
    library.setStore(&services().store());
    EXPECT_EQ(library.storeNotice(), QString());
    const store::ListenerRegistration listening = services().store().addSnapshotListener(
        store::Query(QStringLiteral("chatrooms")), [](const store::QuerySnapshot &) {});
    // A second of the application's time at each round.
    ASSERT_TRUE(processEventsUntil([&] {
        clock().advance(std::chrono::seconds(1));
        return !library.storeNotice().isEmpty();
    }));
    EXPECT_EQ(library.storeNotice(),
              QStringLiteral("The library is waiting for the server, which cannot be reached right now."));
    EXPECT_FALSE(library.canSignInAgain());
}

} // namespace
