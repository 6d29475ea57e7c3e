#pragma once

#include "AccountDatabase.h"
#include "AccountDocument.h"
#include "AuthUser.h"
#include "ServerSession.h"
#include "SessionFile.h"
#include "StartupProblem.h"

#include <QObject>
#include <QPointer>

#include <qcorotask.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace quorvel {

// E-mail and password accounts on this machine. Accounts live in the table
// `auth_accounts` of the document store's SQLite file; the signed-in session
// is a file with the uid and a random token (see SessionFile), restored when
// the client is created. Failures are AppError of `errorDomain::auth` with the
// codes of AuthErrorCode. Main thread only; password hashing and database
// work run on worker threads.
//
// At start the client never resets data it cannot use: a saved session whose
// store file is missing, empty or unreadable, or whose account is not in the
// file, is kept and reported as startupProblem(), and so is a store file
// that is empty or cannot be opened. No store file and no session file is
// simply the first run.
//
// Made with a ServerSession, the accounts are those of a shared server
// instead (see ServerSession): the same calls, the same error codes, and a
// server that cannot be reached fails with NetworkError.
class AuthClient : public QObject
{
    Q_OBJECT
public:
    using StateListener = std::function<void(const std::optional<AuthUser> &user)>;
    using ListenerId = quint64;

    static constexpr auto sessionFileName = "auth-session.json";
    static constexpr int minimumPasswordLength = 6;

    // The accounts in the document store's file, the session in the data folder.
    AuthClient();
    AuthClient(const QString &databaseFile, const QString &dataFolder, QObject *parent = nullptr);
    // The accounts of a shared server; the saved session is resumed.
    explicit AuthClient(std::shared_ptr<ServerSession> server, QObject *parent = nullptr);
    ~AuthClient() override;

    // The signed-in account; none while signed out.
    const std::optional<AuthUser> &currentUser() const { return m_currentUser; }
    // What the start found wrong with the stored data; none when all was well.
    const std::optional<StartupProblem> &startupProblem() const { return m_startupProblem; }

    // Signs in and returns the account. Fails with InvalidEmail, UserNotFound,
    // WrongPassword or InternalError.
    QCoro::Task<AuthUser> signIn(QString email, QString password);
    // Creates an account and signs it in. E-mail addresses are unique in
    // their normalized form (NFKC, case-folded). `displayName` is kept with
    // the account; `document`, when given, is created in the same
    // transaction as the account. Fails with InvalidEmail, UnsafeEmail (an
    // address that could pass for another: EmailAddressCheck), WeakPassword
    // (fewer than six characters), EmailAlreadyInUse or InternalError;
    // nothing is stored then.
    QCoro::Task<AuthUser> createUser(QString email, QString password, QString displayName = QString(),
                                     std::optional<AccountDocument> document = std::nullopt);
    // Ends the session (the session file is deleted). Throws AppError when the
    // session cannot be ended; nothing changes then.
    void signOut();
    // Deletes the signed-in account and ends its session. Fails with
    // NoSignedInUser or InternalError.
    QCoro::Task<> deleteCurrentUser();

    // Calls `listener` with the current account soon after registering (from
    // the event loop) and then on every sign-in and sign-out, until removed or
    // until `context` is destroyed.
    ListenerId addStateListener(QObject *context, StateListener listener);
    void removeStateListener(ListenerId id);

    static bool isValidEmail(const QString &email);

private:
    struct Listener
    {
        QPointer<QObject> context;
        bool hasContext = false;
        StateListener callback;
    };

    void restoreSession();
    void reportAtStart(QString reason);
    AuthUser startSession(const AccountRecord &account);
    void setCurrentUser(std::optional<AuthUser> user);
    void notify(ListenerId id);

    // The account a server's sign-in or sign-up gives becomes the signed-in one.
    QCoro::Task<AuthUser> adoptServerUser(QCoro::Task<AuthUser> signingIn);

    const QString m_databaseFile;
    std::shared_ptr<AccountDatabase> m_database; // null with a server
    SessionFile m_sessionFile;
    const std::shared_ptr<ServerSession> m_server;
    std::optional<AuthUser> m_currentUser;
    std::optional<StartupProblem> m_startupProblem;
    std::map<ListenerId, Listener> m_listeners;
    ListenerId m_nextListenerId = 1;
};

} // namespace quorvel
