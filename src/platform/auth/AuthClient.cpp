/*
 * Signs accounts in and out, creates and deletes them, and tells listeners who is signed in,
 * working on a local database or through a ServerSession, as the constructor decides. Locally,
 * password hashing runs on a worker thread; the coroutine then starts a session, putting a random
 * token in the session file and its digest in the account's row. The next start compares the two
 * to restore the session. After construction, m_currentUser changes only through setCurrentUser,
 * which notifies the listeners. Coroutines watch the client through a QPointer, since it may be
 * destroyed while they wait.
 */
#include "AuthClient.h"

#include "AccountUid.h"
#include "AuthErrorCode.h"
#include "EmailAddressCheck.h"
#include "PasswordHasher.h"
#include "Sodium.h"

#include "platform/system/ConsoleLog.h"
#include "platform/system/Environment.h"
#include "platform/system/MainThread.h"
#include "platform/system/OffThread.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <sodium.h>

#include <vector>

namespace quorvel {

namespace {

constexpr int sessionTokenBytes = 32;
constexpr int uidAttempts = 8;

QByteArray newSessionToken()
{
    ensureSodiumInitialized();
    QByteArray token(sessionTokenBytes, Qt::Uninitialized);
    randombytes_buf(token.data(), size_t(token.size()));
    return token;
}

// The token has full entropy, so a fast keyed-less digest suffices: the
// table never holds anything that could be replayed as a session.
QByteArray tokenDigest(const QByteArray &token)
{
    ensureSodiumInitialized();
    QByteArray digest(crypto_generichash_BYTES, Qt::Uninitialized);
    // Unkeyed (null key, length 0), so the same token gives the same digest in a later run of the
    // program.
    crypto_generichash(reinterpret_cast<unsigned char *>(digest.data()), size_t(digest.size()),
                       reinterpret_cast<const unsigned char *>(token.constData()), quint64(token.size()), nullptr, 0);
    return digest;
}

// sodium_memcmp reads digest.size() bytes from both buffers, so the sizes must agree first. An
// empty stored digest, 0 bytes against 32, therefore matches no token.
bool digestMatches(const QByteArray &storedDigest, const QByteArray &token)
{
    const QByteArray digest = tokenDigest(token);
    return storedDigest.size() == digest.size()
        && sodium_memcmp(storedDigest.constData(), digest.constData(), size_t(digest.size())) == 0;
}

// Blocks on the database and the slow password check, so it belongs on a worker thread. The form
// of the address is checked first: a malformed one ends as InvalidEmail, not as UserNotFound.
AccountRecord verifiedAccount(AccountDatabase &database, const QString &email, const QString &password)
{
    if (!AuthClient::isValidEmail(email))
        throw authError(AuthErrorCode::InvalidEmail);
    std::optional<AccountRecord> account = database.findByEmail(email);
    if (!account)
        throw authError(AuthErrorCode::UserNotFound);
    if (!PasswordHasher::verify(account->passwordHash, password))
        throw authError(AuthErrorCode::WrongPassword);
    return *account;
}

AccountRecord insertedAccount(AccountDatabase &database, const QString &email, const QString &password,
                              const QString &displayName, const std::optional<AccountDocument> &document)
{
    // Checked before the slow hashing; the insert checks again.
    if (database.findByEmail(email))
        throw authError(AuthErrorCode::EmailAlreadyInUse);
    // The uid stays empty until an attempt below fills it in, and the session digest until
    // startSession stores one.
    AccountRecord account{QString(), email, displayName, PasswordHasher::hash(password), QByteArray()};
    // Only a taken uid leads to another round; the other outcomes return or throw. The password is
    // hashed once, before the loop, so even eight attempts cost a single hashing.
    for (int attempt = 0; attempt < uidAttempts; ++attempt) {
        account.uid = AccountUid::generate();
        switch (database.insert(account, document)) {
        case AccountDatabase::InsertResult::Inserted:
            return account;
        case AccountDatabase::InsertResult::EmailTaken:
            throw authError(AuthErrorCode::EmailAlreadyInUse);
        case AccountDatabase::InsertResult::LooksLikeAnother:
            throw EmailAddressCheck::refusal(EmailAddressCheck::Flaw::lookAlike);
        case AccountDatabase::InsertResult::UidTaken:
            break;
        }
    }
    throw authError(AuthErrorCode::InternalError, QStringLiteral("No free account id was found."));
}

bool isWeakPassword(const QString &password)
{
    // Counts code points, not UTF-16 units: three emoji of two units each have a QString size of 6
    // but count as 3 here, and are refused.
    return password.toUcs4().size() < AuthClient::minimumPasswordLength;
}

// Leaves out the password hash and the token digest, so neither reaches callers or listeners.
AuthUser userOf(const AccountRecord &account)
{
    return AuthUser{account.uid, account.email, account.displayName};
}

// The database work of the coroutines below, each built here: g++ 12 may
// lose the captures of a lambda written inside a coroutine.
QCoro::Task<AccountRecord> verifyOffThread(std::shared_ptr<AccountDatabase> database, QString email, QString password)
{
    // The shared pointer is captured by value: the database stays alive until the work ends, even
    // if the client is destroyed meanwhile.
    return runOffThread([database, email, password] { return verifiedAccount(*database, email, password); });
}

QCoro::Task<AccountRecord> insertOffThread(std::shared_ptr<AccountDatabase> database, QString email, QString password,
                                           QString displayName, std::optional<AccountDocument> document)
{
    return runOffThread([database, email, password, displayName, document] {
        return insertedAccount(*database, email, password, displayName, document);
    });
}

QCoro::Task<> removeOffThread(std::shared_ptr<AccountDatabase> database, QString uid)
{
    return runOffThread([database, uid] { database->remove(uid); });
}

} // namespace

AuthClient::AuthClient()
    : AuthClient(Environment::current().paths().storeDatabaseFile(), Environment::current().paths().dataFolder())
{
}

AuthClient::AuthClient(const QString &databaseFile, const QString &dataFolder, QObject *parent)
    : QObject(parent)
    , m_databaseFile(databaseFile)
    , m_database(std::make_shared<AccountDatabase>(databaseFile))
    , m_sessionFile(QDir(dataFolder).filePath(QLatin1String(sessionFileName)))
{
    // Runs before the constructor returns, so currentUser() and startupProblem() can be read at
    // once.
    restoreSession();
}

// m_database stays null in this mode, so a method must branch on m_server before it touches the
// database.
AuthClient::AuthClient(std::shared_ptr<ServerSession> server, QObject *parent)
    : QObject(parent)
    , m_sessionFile(QString())
    , m_server(std::move(server))
{
    QPointer<AuthClient> self(this);
    // The handler lets the session sign this client out later. The session is shared and may
    // outlive the client, hence the check of `self`.
    m_currentUser = m_server->restore([self] {
        if (self)
            self->setCurrentUser(std::nullopt);
    });
}

AuthClient::~AuthClient() = default;

bool AuthClient::isValidEmail(const QString &email)
{
    static const QRegularExpression pattern(QStringLiteral(R"(^[^\s@]+@[^\s@.]+(\.[^\s@.]+)+$)"));
    return email.size() <= 254 && pattern.match(email).hasMatch();
}

// The strings are taken by value because the coroutine outlives the caller's statement: a
// reference could dangle after the first co_await.
QCoro::Task<AuthUser> AuthClient::signIn(QString email, QString password)
{
    assertMainThread();
    if (m_server) {
        // The local path gets this check from verifiedAccount, on the worker thread.
        if (!isValidEmail(email))
            throw authError(AuthErrorCode::InvalidEmail);
        auto signingIn = adoptServerUser(m_server->signIn(email, password));
        const AuthUser user = co_await std::move(signingIn);
        co_return user;
    }
    QPointer<AuthClient> self(this);
    // The task is made in a statement of its own: g++ 12 destroys temporaries
    // of a co_await expression twice.
    auto verification = verifyOffThread(m_database, email, password);
    const AccountRecord account = co_await std::move(verification);
    // startSession uses members, so a client destroyed during the wait must end here.
    if (!self)
        throw authError(AuthErrorCode::InternalError, QStringLiteral("The sign-in was interrupted."));
    co_return startSession(account);
}

QCoro::Task<AuthUser> AuthClient::createUser(QString email, QString password, QString displayName,
                                             std::optional<AccountDocument> document)
{
    assertMainThread();
    // These checks stand before the branch, so they hold for both kinds of accounts, and a refused
    // address or password costs neither a hashing nor a request.
    if (!isValidEmail(email))
        throw authError(AuthErrorCode::InvalidEmail);
    // Only new addresses: one accepted before still signs in.
    if (const auto flaw = EmailAddressCheck::flawOf(email); flaw != EmailAddressCheck::Flaw::none)
        throw EmailAddressCheck::refusal(flaw);
    if (isWeakPassword(password))
        throw authError(AuthErrorCode::WeakPassword);
    if (m_server) {
        auto creating = adoptServerUser(m_server->createUser(email, password, displayName, std::move(document)));
        const AuthUser user = co_await std::move(creating);
        co_return user;
    }
    QPointer<AuthClient> self(this);
    auto insertion = insertOffThread(m_database, email, password, displayName, std::move(document));
    const AccountRecord account = co_await std::move(insertion);
    if (!self)
        throw authError(AuthErrorCode::InternalError, QStringLiteral("The sign-in was interrupted."));
    co_return startSession(account);
}

// Owns the server's task until its result is in. If that task fails, the exception leaves through
// co_await and m_currentUser is unchanged.
QCoro::Task<AuthUser> AuthClient::adoptServerUser(QCoro::Task<AuthUser> signingIn)
{
    QPointer<AuthClient> self(this);
    const AuthUser user = co_await std::move(signingIn);
    if (!self)
        throw authError(AuthErrorCode::InternalError, QStringLiteral("The sign-in was interrupted."));
    setCurrentUser(user);
    co_return user;
}

void AuthClient::signOut()
{
    assertMainThread();
    if (m_server) {
        // An exception here skips the next line, so the user stays signed in.
        m_server->signOut();
        setCurrentUser(std::nullopt);
        return;
    }
    // The digest goes first: once it is gone, a session file left behind by
    // a failed removal no longer signs anyone in.
    if (m_currentUser)
        m_database->setSessionTokenHash(m_currentUser->uid, QByteArray());
    m_sessionFile.remove();
    setCurrentUser(std::nullopt);
}

QCoro::Task<> AuthClient::deleteCurrentUser()
{
    assertMainThread();
    if (!m_currentUser)
        throw authError(AuthErrorCode::NoSignedInUser);
    // Copied because m_currentUser may change during the wait: it is cleared below only if it
    // still names the deleted account.
    const QString uid = m_currentUser->uid;
    QPointer<AuthClient> self(this);
    if (m_server) {
        auto deleting = m_server->deleteAccount();
        co_await std::move(deleting);
        if (self && m_currentUser && m_currentUser->uid == uid)
            setCurrentUser(std::nullopt);
        co_return;
    }
    auto removal = removeOffThread(m_database, uid);
    co_await std::move(removal);
    // Not an error, unlike in signIn: the deletion is done, and only the client's own state would
    // be left to update.
    if (!self)
        co_return;
    try {
        m_sessionFile.remove();
    } catch (const AppError &) {
        // The account is gone: a session file left behind names no account
        // and is discarded at the next start.
    }
    if (m_currentUser && m_currentUser->uid == uid)
        setCurrentUser(std::nullopt);
}

AuthClient::ListenerId AuthClient::addStateListener(QObject *context, StateListener listener)
{
    assertMainThread();
    const ListenerId id = m_nextListenerId++;
    // A QPointer reads null both when no context was given and when it was destroyed; the flag
    // tells the two apart.
    m_listeners.emplace(id, Listener{context, context != nullptr, std::move(listener)});
    // Queued, so the caller has the id before the first call. If the listener is removed before
    // then, notify finds nothing; if the client is destroyed, Qt drops the call.
    QMetaObject::invokeMethod(
        this, [this, id] { notify(id); }, Qt::QueuedConnection);
    return id;
}

void AuthClient::removeStateListener(ListenerId id)
{
    assertMainThread();
    m_listeners.erase(id);
}

void AuthClient::restoreSession()
{
    const bool hasSessionFile = QFileInfo::exists(m_sessionFile.filePath());
    const QFileInfo storeFile(m_databaseFile);
    // Neither file: the first run. A session without its file is reported
    // and kept, and the file is not made afresh behind the user's back.
    if (!storeFile.exists()) {
        if (hasSessionFile)
            reportAtStart(QStringLiteral("the file is missing, although you were signed in"));
        return;
    }
    // SQLite takes an empty file for a new database, so open() would succeed and the loss of the
    // accounts would go unnoticed.
    if (storeFile.size() == 0) {
        reportAtStart(QStringLiteral("the file is empty"));
        return;
    }
    const std::optional<Session> session = m_sessionFile.read();
    std::optional<AccountRecord> account;
    try {
        // Opened even without a saved session, so that an unreadable store is reported now and not
        // at the first sign-in.
        m_database->open();
        if (session)
            account = m_database->findByUid(session->uid);
    } catch (const AppError &error) {
        // Keep the session: it may well be valid once the file can be read again.
        reportAtStart(error.description());
        return;
    }
    if (session && !account) {
        reportAtStart(QStringLiteral("your account is no longer in it"));
        return;
    }
    if (account && digestMatches(account->sessionTokenHash, session->token)) {
        // Set directly, not through setCurrentUser: during construction there is no listener to
        // tell yet.
        m_currentUser = userOf(*account);
        return;
    }
    // Whatever else is there (nothing, garbage, a stale or forged session)
    // is no session: clear it away.
    try {
        m_sessionFile.remove();
    } catch (const AppError &) {
        // It stays invalid, and is checked again at the next start.
    }
}

// Each caller returns right afterwards, so at most one problem is recorded per start and nobody is
// signed in.
void AuthClient::reportAtStart(QString reason)
{
    ConsoleLog::write(QStringLiteral("❌ Trouble with the stored data at %1: %2").arg(m_databaseFile, reason));
    m_startupProblem = StartupProblem{m_databaseFile, std::move(reason)};
}

AuthUser AuthClient::startSession(const AccountRecord &account)
{
    const QByteArray token = newSessionToken();
    // The row holds one digest, so a new session replaces the account's earlier one. The user
    // becomes current only after both the digest and the file are written; an exception before
    // that leaves m_currentUser as it was.
    m_database->setSessionTokenHash(account.uid, tokenDigest(token));
    Session session;
    session.uid = account.uid;
    session.token = token;
    m_sessionFile.write(session);
    const AuthUser user = userOf(account);
    setCurrentUser(user);
    return user;
}

void AuthClient::setCurrentUser(std::optional<AuthUser> user)
{
    m_currentUser = std::move(user);
    // The ids are copied first because a callback may add or remove listeners while the loop runs.
    // One removed meanwhile is skipped by notify; one added meanwhile gets its own queued call.
    std::vector<ListenerId> ids;
    for (const auto &[id, listener] : m_listeners)
        ids.push_back(id);
    for (ListenerId id : ids)
        notify(id);
}

void AuthClient::notify(ListenerId id)
{
    auto it = m_listeners.find(id);
    if (it == m_listeners.end())
        return;
    // A listener whose context is gone is dropped here, at its next notification, not at the
    // moment the context is destroyed.
    if (it->second.hasContext && !it->second.context) {
        m_listeners.erase(it);
        return;
    }
    // A copy: the listener may remove itself while it runs.
    const StateListener callback = it->second.callback;
    // Passes the account as it is now, so a queued first call reports the latest state, not the
    // one at registration.
    callback(m_currentUser);
}

} // namespace quorvel

#include "moc_AuthClient.cpp"
