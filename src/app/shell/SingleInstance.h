#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>

#include <qcorotask.h>

#include <chrono>
#include <memory>

class QLocalServer;
class QLocalSocket;

namespace quorvel {

// One running copy of the application per data folder: two copies on one
// store and one recordings folder would overwrite each other's work.
//
// The copy that claims the folder holds a lock file in it and listens on a
// local socket named after a hash of the folder's path, in a folder only this
// user can enter: the user's runtime folder ($XDG_RUNTIME_DIR), else the data
// folder itself. A later start on the same folder finds the lock taken, asks
// the running copy over that socket to bring its windows forward, and ends;
// it asks only a listener of its own user. The socket only answers its
// owner's user, and only to the one request it knows.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    // How long a later start waits for the running copy to answer.
    static constexpr std::chrono::milliseconds answerTimeout{3000};

    explicit SingleInstance(QString dataFolder, QObject *parent = nullptr);
    ~SingleInstance() override;

    // Takes the data folder for this process: true when no other running
    // copy holds it, and this one then answers later starts. A folder whose
    // lock cannot be written at all is not guarded (the copy runs).
    bool claim();

    // Asks the copy holding the data folder to bring its windows forward:
    // true once it confirmed; false when it could not be reached or gave no
    // answer within answerTimeout of the clock.
    QCoro::Task<bool> askRunningToRaise();

    // For a start that could not claim the folder: asks the running copy to
    // come forward and gives the exit code, 0 once it did; else, after
    // telling the user "<product> is already running.", 1.
    int handOver(const QString &productName);

    // The local socket's path for a data folder: the same for every spelling
    // of the folder's path (trailing slash, symbolic links). It lies in
    // $XDG_RUNTIME_DIR when that is a folder of this user's that nobody else
    // may enter, else in the data folder.
    static QString socketPath(const QString &dataFolder);

signals:
    // A later start asked this copy to come forward; its windows have been
    // brought forward already.
    void raiseRequested();
    // The question of askRunningToRaise() was answered (or given up).
    void askingFinished(bool raised);

private:
    void listen();
    void acceptRequests();
    void answer(QLocalSocket *socket);
    void startAsking();
    void finishAsking(QLocalSocket *socket, bool raised);
    static void bringWindowsForward();

    QString m_dataFolder;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer *m_server = nullptr;
};

} // namespace quorvel
