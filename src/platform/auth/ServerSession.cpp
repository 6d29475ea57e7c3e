/*
 * Keeps this computer's login to the server: gets it by sign-in or sign-up, stores it for the next
 * start, and supplies it to the document store. The role's secret goes to the secret store, the
 * rest to the session file, and the login in use lives in Credentials, which a mutex guards
 * because storeLogin's function may run on other threads. restore publishes a login still waiting
 * for its secret, and readSecret completes or drops it. Server calls run off the main thread and
 * come back with their errors translated by authErrorOf.
 */
#include "ServerSession.h"

#include "AuthErrorCode.h"
#include "EmailAddressCheck.h"

#include "platform/secrets/SecretStore.h"
#include "platform/store/StoreError.h"
#include "platform/system/ConsoleLog.h"
#include "platform/system/Detached.h"
#include "platform/system/ErrorDomains.h"
#include "platform/system/MainThread.h"
#include "platform/system/OffThread.h"

#include <QDir>

#include <condition_variable>
#include <mutex>

namespace quorvel {

using store::StoreError;

// Shared by pointer with storeLogin's function and with readSecret, both of which can outlive the
// session object. The mutex guards login and pending together; changed is notified after either is
// set.
struct ServerSession::Credentials
{
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<store::DeviceLogin> login;
    bool pending = false; // the login's secret is still being read
};

namespace {

// The server's answer as the sign-in screen knows it. The reason a server
// cannot be used is logged; the screen says which server.
AppError authErrorOf(const AppError &error, const QString &server)
{
    // Store errors that have a direct counterpart among the authentication codes; the rest are
    // sorted out below the loop.
    const struct
    {
        StoreError::Code store;
        AuthErrorCode auth;
    } codes[] = {
        {StoreError::AlreadyExists, AuthErrorCode::EmailAlreadyInUse},
        {StoreError::NotFound, AuthErrorCode::UserNotFound},
        {StoreError::Unauthenticated, AuthErrorCode::WrongPassword},
        {StoreError::InvalidArgument, AuthErrorCode::InvalidEmail},
    };
    // The one address check only the server can make (it knows the other
    // accounts): the app's own sentence for it (create_account's text).
    if (StoreError::is(error, StoreError::InvalidArgument)
        && error.description().contains(QLatin1String("looks like an existing account")))
        return EmailAddressCheck::refusal(EmailAddressCheck::Flaw::lookAlike);
    // The look-alike test has to come before this loop, which would turn the same InvalidArgument
    // into InvalidEmail, 17008, instead of UnsafeEmail, 17900.
    for (const auto &code : codes) {
        if (StoreError::is(error, code.store))
            return authError(code.auth);
    }
    // Out of connections, or past the server's time limits: the server
    // answers, it is busy, and it says why.
    if (StoreError::is(error, StoreError::DeadlineExceeded)) {
        ConsoleLog::write(QStringLiteral("❌ Server %1: %2").arg(server, error.description()));
        return AppError(errorDomain::auth, int(AuthErrorCode::NetworkError),
                        QStringLiteral("The server at “%1” is busy. %2").arg(server, error.description()));
    }
    // Unavailable and PermissionDenied both become NetworkError and differ only in their text. Any
    // other error left at this point is internal and carries the server's description as its
    // detail.
    const bool unreachable = StoreError::is(error, StoreError::Unavailable);
    if (!unreachable && !StoreError::is(error, StoreError::PermissionDenied))
        return authError(AuthErrorCode::InternalError, error.description());
    ConsoleLog::write(QStringLiteral("❌ Server %1: %2").arg(server, error.description()));
    const QString text = unreachable ? QStringLiteral("The server at “%1” cannot be reached.")
                                     : QStringLiteral("The server at “%1” is not set up for this app.");
    return AppError(errorDomain::auth, int(AuthErrorCode::NetworkError), text.arg(server));
}

// Runs the blocking server call off the main thread, its failures as the
// sign-in screen knows them. Built here: g++ 12 may lose the captures of a
// lambda written inside a coroutine.
template<typename Call>
auto serverCall(const store::ServerAddress &address, Call call)
{
    // The server's text is copied into the closure, since the address is only a reference and may
    // be gone when the work runs. Exceptions other than AppError pass through untranslated.
    return runOffThread([call = std::move(call), server = address.text()] {
        try {
            return call();
        } catch (const AppError &error) {
            throw authErrorOf(error, server);
        }
    });
}

QCoro::Task<store::DeviceLogin> signInOffThread(store::ServerAddress address, QString email, QString password)
{
    return serverCall(address, [accounts = store::ServerAccounts(address), email, password] {
        return accounts.signIn(email, password);
    });
}

// With the collection "people" and the uid "u1" the write goes to "people/u1" and replaces what is
// there. Without a document the list is empty.
std::vector<store::DocumentWrite> firstWritesOf(const std::optional<AccountDocument> &document, const QString &uid)
{
    if (!document)
        return {};
    return {store::DocumentWrite::set(document->collection + QLatin1Char('/') + uid, document->data(uid),
                                      store::SetMode::Replace, {})};
}

QCoro::Task<store::DeviceLogin> signUpOffThread(store::ServerAddress address, QString email, QString password,
                                                std::optional<AccountDocument> document)
{
    return serverCall(address, [accounts = store::ServerAccounts(address), email, password, document] {
        // The uid is known only during the sign-up, so the first writes are built in a callback.
        // It refers to the outer closure's own copy of document, which lives as long as the call.
        return accounts.signUp(email, password,
                               [&document](const QString &uid) { return firstWritesOf(document, uid); });
    });
}

// `deleting`: the whole account, else only this login.
QCoro::Task<bool> endOffThread(store::ServerAddress address, store::DeviceLogin login, bool deleting)
{
    return serverCall(address, [accounts = store::ServerAccounts(address), login, deleting] {
        if (deleting)
            accounts.deleteAccount(login);
        else
            accounts.endLogin(login);
        // The value says nothing: a failure arrives as an exception.
        return true;
    });
}

} // namespace

ServerSession::ServerSession(store::ServerAddress address, SecretStore &secrets, const QString &dataFolder)
    : m_address(std::move(address))
    , m_secrets(&secrets)
    , m_sessionFile(QDir(dataFolder).filePath(QLatin1String(sessionFileName)))
    , m_credentials(std::make_shared<Credentials>())
{
}

ServerSession::~ServerSession() = default;

QString ServerSession::secretName(const QString &role)
{
    // One secret per role, so storing a new login's secret leaves that of another role untouched.
    return QStringLiteral("server-login-") + role;
}

store::DocumentStore::ServerLogin ServerSession::storeLogin() const
{
    // Captures the shared credentials and a copy of the address, not this object, so the store may
    // keep the function longer than the session lives. Each call reads the login as it is then, so
    // a later sign-in or sign-out takes effect without a new function.
    return [credentials = m_credentials, address = m_address](const std::optional<QString> &uid) {
        if (!uid)
            return address.anonymousParameters();
        std::unique_lock lock(credentials->mutex);
        // Blocks the calling thread until readSecret or setLogin clears pending, for secretWait at
        // most. After a timeout pending is still true, and the call falls through to the login
        // that will be refused.
        credentials->changed.wait_for(lock, secretWait, [&] { return !credentials->pending; });
        if (!credentials->pending && credentials->login && credentials->login->uid == *uid)
            return address.parameters(credentials->login->role, credentials->login->secret);
        // Not this computer's account, or its secret is not here: a login
        // the server refuses.
        return address.parameters(QStringLiteral("quorvel_") + *uid, QString());
    };
}

// Gives back the user at once, before the secret has been read; onLost is called later if it turns
// out to be missing. A session file written for another server address, or one without a role,
// counts as no session.
std::optional<AuthUser> ServerSession::restore(std::function<void()> onLost)
{
    const std::optional<Session> session = m_sessionFile.read();
    if (!session || session->role.isEmpty() || session->server != m_address.text())
        return std::nullopt;
    // Has to come before readSecret starts, which looks for this role in the credentials and
    // clears pending at its end.
    setLogin(store::DeviceLogin{session->uid, session->role, QString()}, true);
    detached(readSecret(m_credentials, m_secrets, session->role, std::move(onLost)),
             QStringLiteral("Reading the server login"));
    return AuthUser{session->uid, session->email, session->displayName};
}

// Uses its parameters alone, so it can finish after the session object is gone. A store that has
// ended, a failed read and an absent value all leave secret empty and are treated alike.
QCoro::Task<> ServerSession::readSecret(std::shared_ptr<Credentials> credentials, QPointer<SecretStore> secrets,
                                        QString role, std::function<void()> onLost)
{
    std::optional<QString> secret;
    try {
        if (secrets) {
            auto loading = secrets->load({secretName(role)});
            co_await std::move(loading);
        }
        // Checked again because the store may have ended during the wait above.
        if (secrets)
            secret = secrets->value(secretName(role));
    } catch (const AppError &error) {
        ConsoleLog::write(QStringLiteral("The server login's key could not be read: ") + error.description());
    }
    {
        const std::lock_guard lock(credentials->mutex);
        // While the secret was being read, the user may have signed out or signed in with another
        // role; that newer state must not be overwritten.
        if (credentials->login && credentials->login->role == role) {
            if (secret)
                credentials->login->secret = *secret;
            else
                credentials->login.reset();
        }
        credentials->pending = false;
    }
    // Wakes the store threads waiting in storeLogin, whether the secret was found or not.
    credentials->changed.notify_all();
    if (!secret) {
        ConsoleLog::write(QStringLiteral("The sign-in to the server cannot be resumed: its key is not in the secret "
                                         "store. Sign in again."));
        // Called with the mutex released, so the callback may use methods that lock it, such as
        // signOut.
        onLost();
    }
}

// If the server refuses, the exception leaves before startSession, so an earlier session stays as
// it was. The name is empty because a sign-in does not supply one.
QCoro::Task<AuthUser> ServerSession::signIn(QString email, QString password)
{
    assertMainThread();
    auto signingIn = signInOffThread(m_address, email, password);
    store::DeviceLogin login = co_await std::move(signingIn);
    auto starting = startSession(std::move(login), email, QString());
    const AuthUser user = co_await std::move(starting);
    co_return user;
}

QCoro::Task<AuthUser> ServerSession::createUser(QString email, QString password, QString displayName,
                                                std::optional<AccountDocument> document)
{
    assertMainThread();
    auto signingUp = signUpOffThread(m_address, email, password, std::move(document));
    store::DeviceLogin login = co_await std::move(signingUp);
    auto starting = startSession(std::move(login), email, displayName);
    const AuthUser user = co_await std::move(starting);
    co_return user;
}

// Stores the secret first, then the session file, and publishes the login last. In the other
// order, a stop between the two writes would leave a file naming a role whose secret is not there.
QCoro::Task<AuthUser> ServerSession::startSession(store::DeviceLogin login, QString email, QString displayName)
{
    std::optional<AppError> failure;
    try {
        if (!m_secrets)
            throw authError(AuthErrorCode::InternalError, QStringLiteral("The secret store has ended."));
        auto keeping = m_secrets->store(secretName(login.role), login.secret);
        co_await std::move(keeping);
        Session session;
        session.uid = login.uid;
        session.role = login.role;
        session.server = m_address.text();
        session.email = email;
        session.displayName = displayName;
        m_sessionFile.write(session);
    } catch (const AppError &error) {
        failure = error;
    }
    if (failure) {
        // A login nobody can resume is of no use: it ends.
        detached(endLogin(m_address, m_secrets, login), QStringLiteral("Ending the server login"));
        // The server had already accepted the login, which is why it is ended above. Only the
        // login ends: an account just made by createUser remains.
        throw authError(AuthErrorCode::InternalError,
                        QStringLiteral("The sign-in could not be kept: ") + failure->description());
    }
    // Not pending, as the secret is already in hand; from here on storeLogin's function answers
    // with this login.
    setLogin(login, false);
    co_return AuthUser{login.uid, email, displayName};
}

void ServerSession::signOut()
{
    assertMainThread();
    // Copied before forget clears it, since ending the login on the server still needs its role
    // and secret.
    const std::optional<store::DeviceLogin> login = currentLogin();
    forget();
    if (login)
        detached(endLogin(m_address, m_secrets, *login), QStringLiteral("Ending the server login"));
}

// Takes everything by value, because signOut and startSession let it run detached and do not wait
// for it. The stored secret is overwritten with an empty one even when the server could not be
// reached.
QCoro::Task<> ServerSession::endLogin(store::ServerAddress address, QPointer<SecretStore> secrets,
                                      store::DeviceLogin login)
{
    auto ending = endOffThread(std::move(address), login, false);
    try {
        co_await std::move(ending);
    } catch (const AppError &error) {
        // Its secret goes below: nobody can use the login any more.
        ConsoleLog::write(QStringLiteral("The server login could not be ended: ") + error.description());
    }
    if (secrets) {
        auto removing = secrets->store(secretName(login.role), QString());
        co_await std::move(removing);
    }
}

// Unlike signOut, waits for the server before it forgets anything: if the deletion fails, the
// exception leaves the session file, the secret and the login in place, and the user can try
// again.
QCoro::Task<> ServerSession::deleteAccount()
{
    assertMainThread();
    const std::optional<store::DeviceLogin> login = currentLogin();
    if (!login)
        throw authError(AuthErrorCode::NoSignedInUser);
    auto deleting = endOffThread(m_address, *login, true);
    co_await std::move(deleting);
    forget();
    if (m_secrets) {
        auto removing = m_secrets->store(secretName(login->role), QString());
        co_await std::move(removing);
    }
}

// Returns a copy, so callers can go on using the login after the lock is released or forget has
// run.
std::optional<store::DeviceLogin> ServerSession::currentLogin() const
{
    const std::lock_guard lock(m_credentials->mutex);
    return m_credentials->login;
}

// Both fields change under one lock, so a waiting thread cannot see the new login with the old
// pending. The notification also ends waits begun during restore when the user signs in or out
// meanwhile.
void ServerSession::setLogin(std::optional<store::DeviceLogin> login, bool pending)
{
    {
        const std::lock_guard lock(m_credentials->mutex);
        m_credentials->login = std::move(login);
        m_credentials->pending = pending;
    }
    m_credentials->changed.notify_all();
}

// Clears the local traces except the stored secret, which endLogin and deleteAccount overwrite
// themselves. With the file gone, restore finds no session at the next start.
void ServerSession::forget()
{
    m_sessionFile.remove();
    setLogin(std::nullopt, false);
}

} // namespace quorvel
