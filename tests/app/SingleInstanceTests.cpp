// One running copy per data folder: two SingleInstance objects on one folder
// stand for two starts of the application.

#include "app/SingleInstance.h"

#include "platform/system/LogCapture.h"
#include "support/RunTask.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWindow>

#include <gtest/gtest.h>

using namespace quorvel;

namespace {

class SingleInstanceTest : public test::TestEnvironment
{
protected:
    // A test that takes this lock itself plays another process holding the folder.
    QString lockPath() const { return dataFolder() + QStringLiteral("/instance.lock"); }

    // A bare socket of the running copy's name.
    QLocalSocket *connectRaw()
    {
        // The fixture's object owns the socket, so callers must not delete it and it lives until
        // the test ends.
        auto *socket = new QLocalSocket(&m_owner);
        socket->connectToServer(SingleInstance::serverName(dataFolder()));
        EXPECT_TRUE(test::processEventsUntil([&] { return socket->state() == QLocalSocket::ConnectedState; }));
        return socket;
    }

    QObject m_owner;
};

TEST_F(SingleInstanceTest, OnlyTheFirstStartClaimsTheFolder)
{
    QTemporaryDir otherFolder;
    {
        // All three are alive at once, so the second claim meets a lock still held, while the
        // third shows that a claim covers one folder only. Leaving the block destroys them, which
        // releases the first one's lock.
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
    // Starting minimized makes the raise visible: the flag is set here and must be gone after the
    // request.
    window.setWindowStates(Qt::WindowMinimized);

    SingleInstance later(dataFolder());
    ASSERT_FALSE(later.claim());
    // Both copies live in this thread, so running the task must also process the events that let
    // the running copy answer.
    EXPECT_TRUE(test::runTask(later.askRunningToRaise()));
    EXPECT_EQ(raised.count(), 1);
    EXPECT_FALSE(window.windowStates() & Qt::WindowMinimized);

    // The start that handed over ends without a word.
    LogCapture log;
    // The hand-over sends a second request, which takes the count from 1 to 2, and returns 0 as
    // the exit code.
    EXPECT_EQ(later.handOver(QStringLiteral("Quorvel")), 0);
    EXPECT_EQ(raised.count(), 2);
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST_F(SingleInstanceTest, ACopyThatCannotBeReachedIsReported)
{
    // The folder is held by a process that does not listen.
    QLockFile holder(lockPath());
    // A timeout of 0 tries once without waiting. With the lock taken but no server under the
    // folder's name, the claim fails and so does the connection.
    ASSERT_TRUE(holder.tryLock(0));

    SingleInstance later(dataFolder());
    ASSERT_FALSE(later.claim());
    EXPECT_FALSE(test::runTask(later.askRunningToRaise()));

    LogCapture log;
    // Here the exit code is 1, and the log line carries the name passed in.
    EXPECT_EQ(later.handOver(QStringLiteral("Lectorix")), 1);
    EXPECT_EQ(log.lines(), QStringList{"Lectorix is already running."});
}

TEST_F(SingleInstanceTest, ACopyThatNeverAnswersIsGivenUpAfterTheTimeout)
{
    QLockFile holder(lockPath());
    ASSERT_TRUE(holder.tryLock(0));
    // This server accepts connections but never replies, so the request gets past connecting and
    // only the timeout can end it.
    QLocalServer silent;
    ASSERT_TRUE(silent.listen(SingleInstance::serverName(dataFolder())));

    SingleInstance later(dataFolder());
    // Started rather than run to its end, because the test has to move the clock while the request
    // is waiting.
    test::StartedTask<bool> asking(later.askRunningToRaise());
    ASSERT_TRUE(test::processEventsUntil([&] { return silent.hasPendingConnections(); }));
    // One millisecond short of the limit the request must still be waiting; the last millisecond
    // below brings the total to exactly answerTimeout. The predicate that is always false just
    // gives pending events time to run.
    clock().advance(SingleInstance::answerTimeout - std::chrono::milliseconds(1));
    test::processEventsUntil([] { return false; }, 5);
    EXPECT_FALSE(asking.isFinished());

    clock().advance(std::chrono::milliseconds(1));
    EXPECT_FALSE(asking.result());
}

TEST_F(SingleInstanceTest, ASocketLeftByACrashedCopyDoesNotStopTheNextOne)
{
    // What a crash leaves: the socket file, with nobody listening.
    QLocalServer crashed;
    crashed.setSocketOptions(QLocalServer::UserAccessOption);
    ASSERT_TRUE(crashed.listen(SingleInstance::serverName(dataFolder())));
    // Read before close(), which clears the name.
    const QString socketFile = crashed.fullServerName();
    crashed.close();
    // Closing a server properly removes its socket file, so an empty file is put back at the same
    // path to block the name.
    QFile(socketFile).open(QIODevice::WriteOnly);
    ASSERT_TRUE(QFile::exists(socketFile));

    SingleInstance running(dataFolder());
    ASSERT_TRUE(running.claim());
    SingleInstance later(dataFolder());
    // An answer proves that the running copy got past the leftover file and listens, not merely
    // that it took the lock.
    EXPECT_TRUE(test::runTask(later.askRunningToRaise()));
}

TEST_F(SingleInstanceTest, OnlyTheRaiseRequestIsAnswered)
{
    SingleInstance running(dataFolder());
    ASSERT_TRUE(running.claim());
    QSignalSpy raised(&running, &SingleInstance::raiseRequested);

    // A different word, the right word with something after it, and data that never completes a
    // line: a match on the prefix alone would let the second through.
    const QByteArray requests[] = {
        QByteArrayLiteral("quit\n"),
        QByteArrayLiteral("raise now\n"),
        QByteArray(4096, 'x'), // no line end, ever
    };
    for (const QByteArray &request : requests) {
        QLocalSocket *peer = connectRaw();
        peer->write(request);
        // The peer never hangs up itself, so reaching the unconnected state means the running copy
        // closed the connection; nothing may have been sent back before that.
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
    ASSERT_TRUE(QFile::link(dataFolder(), link));
    const QString name = SingleInstance::serverName(dataFolder());
    for (const QString &spelling : {dataFolder() + QLatin1Char('/'), dataFolder() + QStringLiteral("/./"), link})
        EXPECT_EQ(SingleInstance::serverName(spelling), name) << spelling.toStdString();
    // A different folder must give a different name, which a constant name would fail.
    EXPECT_NE(SingleInstance::serverName(links.path()), name);
}

} // namespace
