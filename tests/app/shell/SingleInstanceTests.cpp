// One running copy per data folder: two SingleInstance objects on one folder
// stand for two starts of the application.

#include "app/shell/AppServices.h"
#include "app/shell/SingleInstance.h"
#include "support/WithServices.h"

#include "platform/system/LogCapture.h"
#include "support/FileModes.h"
#include "support/RunTask.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace quorvel;

namespace {

// Sets (or, with an empty value, unsets) an environment variable while it lives.
class ScopedVariable
{
public:
    // The old value is read in the initialiser list, before set() overwrites it. Only the pointer
    // to the name is kept, so the name must outlive this object, as a string literal does.
    ScopedVariable(const char *name, const QByteArray &value)
        : m_name(name)
        , m_previous(qgetenv(name))
    {
        set(value);
    }
    ~ScopedVariable() { set(m_previous); }

private:
    void set(const QByteArray &value) const
    {
        if (value.isEmpty())
            qunsetenv(m_name);
        else
            qputenv(m_name, value);
    }

    const char *m_name;
    QByteArray m_previous;
};

// A socket bound at `path`, not yet listening; -1 when it cannot be made.
int boundSocket(const QString &path)
{
    // Zeroed, so that the copied path ends in a zero byte. The length check keeps room for it:
    // where sun_path holds 108 bytes, 107 fit and 108 give -1.
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(path);
    if (size_t(native.size()) >= sizeof address.sun_path)
        return -1;
    std::copy(native.begin(), native.end(), address.sun_path);
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (descriptor < 0)
        return -1;
    // Binding creates the socket file and fails if anything already exists at the path. Closing
    // the descriptor does not remove the file.
    if (::bind(descriptor, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        ::close(descriptor);
        return -1;
    }
    return descriptor;
}

class SingleInstanceTest : public test::WithServices<AppServices>
{
protected:
    // Tests take this lock themselves to stand for a running copy, so the name must be the one
    // SingleInstance locks.
    QString lockPath() const { return dataFolder() + QStringLiteral("/instance.lock"); }

    // A bare socket of the running copy's name.
    QLocalSocket *connectRaw()
    {
        auto *socket = new QLocalSocket(&m_owner);
        socket->connectToServer(SingleInstance::socketPath(dataFolder()));
        EXPECT_TRUE(test::processEventsUntil([&] { return socket->state() == QLocalSocket::ConnectedState; }));
        return socket;
    }

    QObject m_owner;
};

TEST_F(SingleInstanceTest, OnlyTheFirstStartClaimsTheFolder)
{
    QTemporaryDir otherFolder;
    {
        // The inner block ends the first copy: its destructor must give up the claim, or next
        // could not take the folder. The other folder shows that claims are kept per folder.
        SingleInstance first(dataFolder());
        SingleInstance second(dataFolder());
        SingleInstance elsewhere(otherFolder.path());
        EXPECT_TRUE(first.claim());
        EXPECT_FALSE(second.claim());
        EXPECT_TRUE(elsewhere.claim());
    }
    // The first copy ended: the folder is free again.
    SingleInstance next(dataFolder());
    EXPECT_TRUE(next.claim());
}

TEST_F(SingleInstanceTest, ALaterStartBringsTheRunningCopysWindowForward)
{
    SingleInstance running(dataFolder());
    ASSERT_TRUE(running.claim());
    QSignalSpy raised(&running, &SingleInstance::raiseRequested);
    QWindow window;
    window.show();
    window.setWindowStates(Qt::WindowMinimized);

    SingleInstance later(dataFolder());
    ASSERT_FALSE(later.claim());
    EXPECT_TRUE(test::runTask(later.askRunningToRaise()));
    EXPECT_EQ(raised.count(), 1);
    EXPECT_FALSE(window.windowStates() & Qt::WindowMinimized);

    // The start that handed over ends without a word.
    LogCapture log;
    // handOver() sends a request of its own, which is why the count goes from 1 to 2, and returns
    // 0 when the running copy answered.
    EXPECT_EQ(later.handOver(QStringLiteral("Quorvel")), 0);
    EXPECT_EQ(raised.count(), 2);
    EXPECT_TRUE(log.lines().isEmpty());
}

// The program itself, started again: it hands over to the running copy and
// ends, leaving nothing among the user's settings under names the
// application had not given yet (Qt's "Unknown Organization").
TEST_F(SingleInstanceTest, ALaterStartOfTheProgramHandsOverAndLeavesNoStraySettingsFolder)
{
    SingleInstance running(dataFolder());
    ASSERT_TRUE(running.claim());
    QSignalSpy raised(&running, &SingleInstance::raiseRequested);
    const QTemporaryDir home;
    const QString config = home.filePath(QStringLiteral("config"));
    // The child inherits the other variables, XDG_RUNTIME_DIR among them, so both sides work out
    // the same socket path. With a different data folder it would claim that one and not hand
    // over.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    environment.insert(QStringLiteral("QUORVEL_DATA_DIR"), dataFolder());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess later;
    later.setProcessEnvironment(environment);
    later.start(QStringLiteral(QUORVEL_PROGRAM), {});
    // The running copy answers from this process's event loop, so a blocking wait would hold back
    // the answer. A program that fails to start also ends as NotRunning; the raise count below
    // shows that it ran.
    ASSERT_TRUE(test::processEventsUntil([&] { return later.state() == QProcess::NotRunning; }));

    EXPECT_EQ(later.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(later.exitCode(), 0) << later.readAllStandardError().toStdString();
    EXPECT_EQ(raised.count(), 1);
    const QStringList made = QDir(config).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    EXPECT_FALSE(made.contains(QStringLiteral("Unknown Organization"))) << made.join(u',').toStdString();
}

TEST_F(SingleInstanceTest, ACopyThatCannotBeReachedIsReported)
{
    // The folder is held by a process that does not listen.
    QLockFile holder(lockPath());
    // QLockFile shuts out a second lock object even within one process, so claim() fails as it
    // would against another program.
    ASSERT_TRUE(holder.tryLock(0));

    SingleInstance later(dataFolder());
    ASSERT_FALSE(later.claim());
    EXPECT_FALSE(test::runTask(later.askRunningToRaise()));

    LogCapture log;
    EXPECT_EQ(later.handOver(QStringLiteral("Lectorix")), 1);
    EXPECT_EQ(log.lines(), QStringList{"Lectorix is already running."});
}

TEST_F(SingleInstanceTest, ACopyThatNeverAnswersIsGivenUpAfterTheTimeout)
{
    QLockFile holder(lockPath());
    ASSERT_TRUE(holder.tryLock(0));
    QLocalServer silent;
    ASSERT_TRUE(silent.listen(SingleInstance::socketPath(dataFolder())));

    SingleInstance later(dataFolder());
    // Started but not awaited, because the test has to move the clock while the question is open.
    // The clock moves only after the connection has arrived, so the case timed is a copy that
    // accepts and then says nothing.
    test::StartedTask<bool> asking(later.askRunningToRaise());
    ASSERT_TRUE(test::processEventsUntil([&] { return silent.hasPendingConnections(); }));
    clock().advance(SingleInstance::answerTimeout - std::chrono::milliseconds(1));
    // The condition is never true, so this just runs events until its limit, giving an early end
    // time to show one millisecond before the timeout.
    test::processEventsUntil([] { return false; }, 5);
    EXPECT_FALSE(asking.isFinished());

    clock().advance(std::chrono::milliseconds(1));
    EXPECT_FALSE(asking.result());
}

TEST_F(SingleInstanceTest, ASocketLeftByACrashedCopyDoesNotStopTheNextOne)
{
    const QString socketFile = SingleInstance::socketPath(dataFolder());
    // What a crash leaves: the socket file, with nobody listening, or a
    // plain file in its place.
    const struct
    {
        const char *name;
        std::function<void()> leave;
    } leftovers[] = {
        {"a socket nobody listens on",
         [&] {
             // This leftover comes first, since bind() needs a path where no file exists. The
             // ASSERT leaves only the lambda; the check for the file after leave() is what stops
             // the test.
             const int descriptor = boundSocket(socketFile);
             ASSERT_GE(descriptor, 0);
             ::close(descriptor);
         }},
        {"a plain file", [&] { QFile(socketFile).open(QIODevice::WriteOnly); }},
    };
    for (const auto &leftover : leftovers) {
        SCOPED_TRACE(leftover.name);
        leftover.leave();
        ASSERT_TRUE(QFileInfo::exists(socketFile));

        // Getting the lock alone would not show that the leftover was replaced by a live socket,
        // so a second object has to get an answer. Both end with the pass, which frees the folder.
        SingleInstance running(dataFolder());
        ASSERT_TRUE(running.claim());
        SingleInstance later(dataFolder());
        EXPECT_TRUE(test::runTask(later.askRunningToRaise()));
    }
}

TEST_F(SingleInstanceTest, TheSocketLivesInAFolderOnlyThisUserCanEnter)
{
    // The first case uses the runtime folder already in the environment, which must be set and
    // have mode 0700.
    const QString runtimeFolder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    QTemporaryDir openFolder;
    // Mode 0755: others can enter and list the folder, so the socket must go to the data folder
    // instead.
    QFile::setPermissions(openFolder.path(),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
                              | QFile::ReadOther | QFile::ExeOther);
    const struct
    {
        const char *name;
        QString runtimeFolder;
        QString socketFolder;
    } cases[] = {
        {"the user's runtime folder", runtimeFolder, runtimeFolder},
        {"no runtime folder", QString(), dataFolder()},
        {"a runtime folder open to others", openFolder.path(), dataFolder()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the two instances, so the old value returns only after they are
        // destroyed. The null QString of the second case encodes to an empty value, which unsets
        // the variable.
        const ScopedVariable variable("XDG_RUNTIME_DIR", QFile::encodeName(c.runtimeFolder));
        SingleInstance running(dataFolder());
        ASSERT_TRUE(running.claim());

        const QFileInfo socket(SingleInstance::socketPath(dataFolder()));
        EXPECT_TRUE(socket.exists());
        EXPECT_EQ(QFileInfo(socket.path()).canonicalFilePath(), QFileInfo(c.socketFolder).canonicalFilePath());
        EXPECT_EQ(test::modeOf(c.socketFolder), 0700);
        SingleInstance later(dataFolder());
        EXPECT_TRUE(test::runTask(later.askRunningToRaise()));
    }
}

TEST_F(SingleInstanceTest, AListenerOfAnotherUserIsNotAsked)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "Listening as another user needs root.";
    QLockFile holder(lockPath());
    ASSERT_TRUE(holder.tryLock(0));
    // The socket carries the user that made it listen: here "nobody".
    const int descriptor = boundSocket(SingleInstance::socketPath(dataFolder()));
    ASSERT_GE(descriptor, 0);
    const uid_t nobody = 65534;
    // Only the effective user changes, so root can be taken back. The result of listen() is kept
    // and checked after that, so a failure there does not leave later tests running as another
    // user.
    ASSERT_EQ(::seteuid(nobody), 0);
    const bool listening = ::listen(descriptor, 1) == 0;
    ASSERT_EQ(::seteuid(0), 0);
    ASSERT_TRUE(listening);
    QLocalServer impostor;
    ASSERT_TRUE(impostor.listen(descriptor));
    QByteArray heard;
    QObject::connect(&impostor, &QLocalServer::newConnection, &impostor, [&] {
        QLocalSocket *peer = impostor.nextPendingConnection();
        QObject::connect(peer, &QLocalSocket::readyRead, peer, [&heard, peer] { heard += peer->readAll(); });
        // The impostor does answer, so the request fails because of who listens and not for want
        // of a reply.
        peer->write("raised\n");
    });

    SingleInstance later(dataFolder());
    EXPECT_FALSE(test::runTask(later.askRunningToRaise()));
    test::processEventsUntil([] { return false; }, 5);
    EXPECT_TRUE(heard.isEmpty());
}

TEST_F(SingleInstanceTest, OnlyTheRaiseRequestIsAnswered)
{
    SingleInstance running(dataFolder());
    ASSERT_TRUE(running.claim());
    QSignalSpy raised(&running, &SingleInstance::raiseRequested);

    // The whole line counts, so "raise now" is refused like "quit". The 4096 bytes without a line
    // end must get the peer disconnected too, or the running copy would wait for the end of the
    // line forever.
    const QByteArray requests[] = {
        QByteArrayLiteral("quit\n"), QByteArrayLiteral("raise now\n"), QByteArray(4096, 'x'), // no line end, ever
    };
    for (const QByteArray &request : requests) {
        QLocalSocket *peer = connectRaw();
        peer->write(request);
        EXPECT_TRUE(test::processEventsUntil([&] { return peer->state() == QLocalSocket::UnconnectedState; }))
            << request.left(16).toStdString();
        EXPECT_TRUE(peer->readAll().isEmpty());
    }
    EXPECT_EQ(raised.count(), 0);
}

TEST_F(SingleInstanceTest, EverySpellingOfTheFolderNamesTheSameSocket)
{
    QTemporaryDir links;
    const QString link = links.path() + QStringLiteral("/data-link");
    // A trailing slash, a "." part and a symbolic link must all lead to one name. Otherwise a
    // start using another spelling would look for the running copy at the wrong socket.
    ASSERT_TRUE(QFile::link(dataFolder(), link));
    const QString name = SingleInstance::socketPath(dataFolder());
    for (const QString &spelling : {dataFolder() + QLatin1Char('/'), dataFolder() + QStringLiteral("/./"), link})
        EXPECT_EQ(SingleInstance::socketPath(spelling), name) << spelling.toStdString();
    EXPECT_NE(SingleInstance::socketPath(links.path()), name);
}

} // namespace
