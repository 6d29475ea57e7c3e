/*
 * Runs sign-in, account creation, sign-out and account deletion against the authentication client,
 * and keeps the published session and last failure in step with the outcome. Sign-in and creation
 * await the client, set the session, then await the profile; an exception on the way is carried
 * out of the handler in a local and goes to publishFailure as an AuthError. deleteAccount lets
 * exceptions travel to its caller instead, awaiting the stored data, the account and the sign-out
 * in that order. The public coroutines can outlast the service, so they hold a QPointer and test
 * it after a wait before they touch a member again.
 */
#include "AuthService.h"

#include "platform/system/AssignIfChanged.h"
#include "platform/system/ErrorDomains.h"
#include "platform/system/MainThread.h"
#include "services/ActionItemService.h"
#include "services/EmailDirectory.h"
#include "services/UserService.h"

#include "models/DocumentReader.h"
#include "models/StorePaths.h"
#include "platform/auth/AuthClient.h"
#include "platform/store/DocumentStore.h"
#include "platform/system/ConsoleLog.h"

#include <QPointer>

namespace quorvel {

namespace {
// The failure as the user sees it: anything thrown that is not an AppError
// still reaches the user as an "unknown" failure with its text.
AppError asAppError(const std::exception &error)
{
    // The pointer form of the cast gives null for another type instead of throwing, so an AppError
    // keeps its domain and code, which AuthError::fromFailure needs to pick a kind.
    if (const auto *appError = dynamic_cast<const AppError *>(&error))
        return *appError;
    return AppError(errorDomain::authService, -1, QString::fromLocal8Bit(error.what()));
}

// The profile a new account is created with, built from its uid off the main thread.
AccountDocument profileDocument(const QString &email, const QString &fullName, const QString &phoneNumber)
{
    // The lambda owns copies of the three strings: it needs the uid, so it runs only later, when
    // the referenced arguments may be gone.
    return AccountDocument{QLatin1String(StorePaths::users), [email, fullName, phoneNumber](const QString &uid) {
                               return UserService::newProfile(uid, email, fullName, phoneNumber).encode();
                           }};
}
} // namespace

AuthService::AuthService(AuthClient &auth, UserService &users, store::DocumentStore &store, QObject *parent)
    : QObject(parent)
    , m_auth(auth)
    , m_users(users)
    , m_store(store)
    , m_userSession(auth.currentUser())
{
    // The restored session went straight into the member, so no userSessionChanged announces it;
    // an observer has to read isSignedIn once after construction.
    reloadProfile();
}

const std::optional<StartupProblem> &AuthService::startupProblem() const
{
    return m_auth.startupProblem();
}

QString AuthService::errorDescription() const
{
    // Empty until the first failure. A later success does not reset it, so the text alone does not
    // tell that a failure is current.
    return m_authError ? m_authError->errorDescription() : QString();
}

void AuthService::setShowError(bool showError)
{
    assertMainThread();
    if (assignIfChanged(m_showError, showError))
        emit showErrorChanged();
}

QCoro::Task<std::optional<AuthUser>> AuthService::signIn(QString email, QString password)
{
    assertMainThread();
    QPointer<AuthService> self(this);
    // Set in the handler only. Each path through the try block that does not throw returns from
    // there, so the dereference after it always finds a value.
    std::optional<AppError> failure;
    try {
        auto signingIn = m_auth.signIn(email, password);
        const AuthUser user = co_await std::move(signingIn);
        if (!self)
            co_return std::nullopt;
        setUserSession(user);
        // loadProfile catches and publishes its own failures, so a profile that cannot be loaded
        // does not reach the handler below: the sign-in still counts and returns the user.
        auto loading = loadProfile();
        co_await std::move(loading);
        // The local, not the member: g++ 12 moves from the operand of co_return.
        co_return user;
    } catch (const std::exception &error) {
        failure = asAppError(error);
    }
    if (self)
        publishFailure(AuthError::fromFailure(*failure, AuthError::Operation::signIn));
    co_return std::nullopt;
}

QCoro::Task<> AuthService::createAccount(QString email, QString password, QString fullName, QString phoneNumber)
{
    assertMainThread();
    QPointer<AuthService> self(this);
    std::optional<AppError> failure;
    try {
        auto creating = m_auth.createUser(email, password, fullName, profileDocument(email, fullName, phoneNumber));
        const AuthUser user = co_await std::move(creating);
        if (!self)
            co_return;
        setUserSession(user);
        auto loading = loadProfile();
        co_await std::move(loading);
        co_return;
    } catch (const std::exception &error) {
        failure = asAppError(error);
    }
    // The operation picks the table of codes: the same error can become a specific kind for one
    // operation and `unknown` for the other.
    if (self)
        publishFailure(AuthError::fromFailure(*failure, AuthError::Operation::createAccount));
}

QCoro::Task<> AuthService::loadProfile()
{
    assertMainThread();
    QPointer<AuthService> self(this);
    std::optional<AppError> failure;
    try {
        auto fetching = m_users.fetchUser();
        co_await std::move(fetching);
        co_return;
    } catch (const std::exception &error) {
        failure = asAppError(error);
    }
    // Logged before the check of `self`, since the line uses only locals; the failure is on record
    // even when the service has gone.
    ConsoleLog::write(QStringLiteral("Could not load the profile: ") + failure->description());
    if (self)
        publishFailure(AuthError::unknown(*failure));
}

QCoro::Task<> AuthService::deleteAccount()
{
    assertMainThread();
    const std::optional<AuthUser> account = m_auth.currentUser();
    if (!account)
        co_return;
    // Copied out now because forgetCache needs it after the account has been deleted.
    const QString uid = account->uid;
    // The service may end while a step runs: the rest of the deletion goes with it.
    QPointer<AuthService> self(this);
    auto removingData = deleteStoredData(uid);
    co_await removingData;
    if (!self)
        co_return;
    // Asked again because the session may have ended during the wait. With nobody signed in the
    // account step is skipped, and the cache and session are still cleared.
    if (m_auth.currentUser()) {
        auto removingAccount = m_auth.deleteCurrentUser();
        co_await removingAccount;
        if (!self)
            co_return;
    }
    ActionItemService::forgetCache(uid);
    auto signingOut = m_users.signOut();
    co_await signingOut;
    if (self)
        setUserSession(std::nullopt);
}

QCoro::Task<> AuthService::deleteStoredData(QString uid)
{
    // Up to the commit at the end this only reads and collects deletions, so a listing or read
    // that throws leaves the store as it was.
    store::DocumentStore &store = m_store;
    auto batch = store.batch();
    const QStringList branches = StorePaths::accountBranches(uid);
    for (const QString &top : branches) {
        // The top document goes even when only its branch exists (or neither).
        batch.deleteDocument(top);
        auto listing = store.getDocumentTree(top);
        const std::vector<store::DocumentPath> documents = co_await listing;
        for (const store::DocumentPath &document : documents) {
            // The top document is already in the batch and may turn up in its own tree listing as
            // well; this keeps it from being added twice.
            if (document.toString() != top)
                batch.deleteDocument(document.toString());
        }
    }
    // Nobody finds the account by its address any more.
    if (const std::optional<User> &profile = m_users.currentUser()) {
        const QString entry = StorePaths::emailDirectoryEntry(EmailDirectory::key(profile->email));
        auto readingEntry = store.getDocument(entry);
        const store::DocumentSnapshot published = co_await readingEntry;
        // The entry is found by address, not by account, so it goes only when it names this uid;
        // one that belongs to another account stays.
        if (published.exists() && DocumentReader::textOr(published.data(), QStringLiteral("uid"), {}) == uid)
            batch.deleteDocument(entry);
    }
    auto committing = batch.commit();
    co_await committing;
}

void AuthService::signOut()
{
    assertMainThread();
    try {
        // Comes first because it can throw: the session and the current profile are cleared only
        // after the client has really signed out.
        m_auth.signOut();
    } catch (const AppError &error) {
        ConsoleLog::write(QStringLiteral("failed to sign out with error ") + error.description());
        return;
    }
    setUserSession(std::nullopt);
    m_users.setCurrentUser(std::nullopt);
}

void AuthService::setUserSession(std::optional<AuthUser> session)
{
    if (assignIfChanged(m_userSession, std::move(session)))
        emit userSessionChanged();
}

void AuthService::publishFailure(AuthError error)
{
    // The error is stored and announced before the flag, so a view that reacts to showError finds
    // the new text. For a second failure while the flag is still true, only authErrorChanged is
    // emitted.
    m_authError = std::move(error);
    emit authErrorChanged();
    setShowError(true);
}

void AuthService::reloadProfile()
{
    m_users.startFetchingUser();
}

} // namespace quorvel

#include "moc_AuthService.cpp"
