#include "SingleInstance.h"

#include "platform/system/ClockTimer.h"
#include "platform/system/ConsoleLog.h"
#include "platform/system/Environment.h"
#include "platform/system/Localization.h"
#include "platform/system/OwnerOnlyFiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QWindow>

#include <qcorosignal.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel {

namespace {

constexpr auto lockFileName = "instance.lock";
const QByteArray raiseRequest = QByteArrayLiteral("raise\n");
const QByteArray raisedAnswer = QByteArrayLiteral("raised\n");
// Longer than any request; a peer sending more without a line end is cut off.
constexpr qint64 longestRequest = 64;

bool isAppWindow(const QWindow *window)
{
    return window->isVisible() && (window->type() == Qt::Window || window->type() == Qt::Dialog);
}

// $XDG_RUNTIME_DIR when it is what it should be: an absolute path to a
// folder of this user's that nobody else may enter; else empty.
QString privateRuntimeFolder()
{
    const QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    struct stat status;
    if (!QDir::isAbsolutePath(folder) || ::stat(QFile::encodeName(folder).constData(), &status) != 0)
        return {};
    const bool isPrivate = S_ISDIR(status.st_mode) && status.st_uid == ::geteuid() && (status.st_mode & 077) == 0;
    return isPrivate ? QDir::cleanPath(folder) : QString();
}

// Whether the other end of a connected local socket runs as this user: the
// kernel's record of who made it listen, not a name anyone could take.
bool peerIsThisUser(const QLocalSocket &socket)
{
    ucred peer = {};
    socklen_t size = sizeof peer;
    return ::getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0
        && peer.uid == ::geteuid();
}

void bringForward(QWindow *window)
{
    if (window->windowStates() & Qt::WindowMinimized)
        window->setWindowStates(window->windowStates() & ~Qt::WindowMinimized);
    window->raise();
}

} // namespace

SingleInstance::SingleInstance(QString dataFolder, QObject *parent)
    : QObject(parent)
    , m_dataFolder(std::move(dataFolder))
{
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::socketPath(const QString &dataFolder)
{
    const QFileInfo folder(dataFolder);
    const QString path = folder.exists() ? folder.canonicalFilePath() : QDir::cleanPath(folder.absoluteFilePath());
    const QByteArray hash = QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha256).toHex().left(32);
    const QString runtimeFolder = privateRuntimeFolder();
    return (runtimeFolder.isEmpty() ? path : runtimeFolder) + QStringLiteral("/quorvel-") + QString::fromLatin1(hash);
}

bool SingleInstance::claim()
{
    // The socket may live here too: nobody else enters.
    OwnerOnlyFiles::makeFolder(m_dataFolder);
    m_lock = std::make_unique<QLockFile>(m_dataFolder + QLatin1Char('/') + QLatin1String(lockFileName));
    // A running copy's lock never goes stale by age, only when its process
    // is gone.
    m_lock->setStaleLockTime(0);
    if (!m_lock->tryLock(0)) {
        if (m_lock->error() == QLockFile::LockFailedError)
            return false;
        ConsoleLog::write(QStringLiteral("⚠️ The data folder could not be locked; another copy of the application "
                                         "could start on it"));
        return true;
    }
    listen();
    return true;
}

void SingleInstance::listen()
{
    m_server = new QLocalServer(this);
    // Only this user may connect. With an access option Qt binds the socket
    // in a private folder and moves it into place, replacing a socket left
    // behind by a copy that crashed (the lock is ours: nobody listens there).
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(socketPath(m_dataFolder))) {
        ConsoleLog::write(QStringLiteral("⚠️ Later starts cannot reach this copy: ") + m_server->errorString());
        return;
    }
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::acceptRequests);
}

void SingleInstance::acceptRequests()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { answer(socket); });
        if (socket->bytesAvailable() > 0)
            answer(socket);
    }
}

void SingleInstance::answer(QLocalSocket *socket)
{
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > longestRequest)
            socket->abort();
        return;
    }
    const QByteArray request = socket->readLine(longestRequest + 1);
    if (request == raiseRequest) {
        bringWindowsForward();
        emit raiseRequested();
        socket->write(raisedAnswer);
    }
    socket->disconnectFromServer();
}

void SingleInstance::bringWindowsForward()
{
    const QWindowList windows = QGuiApplication::topLevelWindows();
    // Main windows first, then the windows that belong to them, so these
    // stay on top.
    for (QWindow *window : windows) {
        if (isAppWindow(window) && !window->transientParent()) {
            bringForward(window);
            window->requestActivate();
        }
    }
    for (QWindow *window : windows) {
        if (isAppWindow(window) && window->transientParent())
            bringForward(window);
    }
}

QCoro::Task<bool> SingleInstance::askRunningToRaise()
{
    QPointer<SingleInstance> self(this);
    // Waiting starts before asking: a socket can fail at once.
    auto finished = qCoro(this, &SingleInstance::askingFinished);
    startAsking();
    const bool raised = co_await finished;
    if (!self)
        co_return false;
    co_return raised;
}

void SingleInstance::startAsking()
{
    auto *socket = new QLocalSocket(this);
    ClockTimer *timer = Environment::current().clock().createTimer(socket);
    timer->setSingleShot(true);
    connect(timer, &ClockTimer::timeout, this, [this, socket] { finishAsking(socket, false); });
    connect(socket, &QLocalSocket::connected, this, [this, socket] {
        if (peerIsThisUser(*socket)) {
            socket->write(raiseRequest);
            return;
        }
        ConsoleLog::write(QStringLiteral("⚠️ Another user listens on ") + socket->fullServerName());
        finishAsking(socket, false);
    });
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
        if (socket->canReadLine())
            finishAsking(socket, socket->readLine(longestRequest + 1) == raisedAnswer);
        else if (socket->bytesAvailable() > longestRequest)
            finishAsking(socket, false);
    });
    connect(socket, &QLocalSocket::errorOccurred, this, [this, socket] { finishAsking(socket, false); });
    timer->start(answerTimeout);
    socket->connectToServer(socketPath(m_dataFolder));
}

void SingleInstance::finishAsking(QLocalSocket *socket, bool raised)
{
    // The first outcome counts: the peer closing after its answer, or the
    // timer falling due, changes nothing afterwards.
    socket->disconnect(this);
    if (auto *timer = socket->findChild<ClockTimer *>())
        timer->stop();
    socket->abort();
    socket->deleteLater();
    emit askingFinished(raised);
}

int SingleInstance::handOver(const QString &productName)
{
    auto asking = askRunningToRaise();
    if (QCoro::waitFor(asking))
        return 0;
    ConsoleLog::write(localized(QStringLiteral("%1 is already running.")).arg(productName));
    return 1;
}

} // namespace quorvel

#include "moc_SingleInstance.cpp"
