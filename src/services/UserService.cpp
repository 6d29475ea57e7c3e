/*
 * Keeps the signed-in account, its profile and its picture address in step with the authentication
 * client. A state change first tells the store the new uid, then updates the session, and then
 * either clears the profile or starts fetchUser, which reads the profile document and recreates it
 * when it is missing. Since the account can change while a read is suspended, fetchUser compares
 * it again before publishing a result. The setters signal only real changes, so the paths that
 * overlap at sign-out do not notify twice. The static functions work on a given store alone and
 * need no service object.
 */
#include "UserService.h"

#include "models/StorePaths.h"
#include "platform/auth/AuthClient.h"
#include "platform/store/DocumentStore.h"
#include "platform/system/AssignIfChanged.h"
#include "platform/system/ConsoleLog.h"
#include "platform/system/Detached.h"
#include "platform/system/MainThread.h"

#include <QPointer>

#include <algorithm>

namespace quorvel {

namespace {

constexpr int idsPerQuery = 10;

// The name a recreated profile shows: the one given at registration, or for
// accounts that never kept one, the e-mail address up to its "@".
QString nameOf(const AuthUser &account)
{
    // An address without an "@" is used whole.
    return account.displayName.isEmpty() ? account.email.section(QLatin1Char('@'), 0, 0) : account.displayName;
}

// Reads the profiles of `ids`, at most ten per query, one query after the
// other; a profile that does not decode is logged and left out.
QCoro::Task<QList<User>> profilesInChunks(store::DocumentStore &store, QStringList ids)
{
    QList<User> users;
    // For 23 ids the starts are 0, 10 and 20, and the last query asks for the 3 that remain,
    // because mid stops at the end of the list.
    for (qsizetype start = 0; start < ids.size(); start += idsPerQuery) {
        const store::Query query =
            store::Query(QLatin1String(StorePaths::users)).whereDocumentIdIn(ids.mid(start, idsPerQuery));
        auto reading = store.getDocuments(query);
        const store::QuerySnapshot snapshot = co_await std::move(reading);
        for (const store::DocumentSnapshot &document : snapshot.documents()) {
            try {
                User user = User::decode(document.data());
                // The document's id is what the query matched, so it replaces whatever uid the
                // stored fields hold.
                user.uid = document.id();
                users.append(std::move(user));
            } catch (const AppError &error) {
                ConsoleLog::write(QStringLiteral("Error decoding user document ") + document.id() + QStringLiteral(": ")
                                  + error.description());
            }
        }
    }
    co_return users;
}

} // namespace

UserService::UserService(AuthClient &auth, store::DocumentStore &store, QObject *parent)
    : QObject(parent)
    , m_auth(auth)
    , m_store(store)
{
    // The store checks every read and write against the signed-in uid: it
    // learns it here at once, and from the listener on every change, before
    // any profile read of the new account starts.
    m_store.setSignedInUid(auth.currentUser() ? std::optional(auth.currentUser()->uid) : std::nullopt);
    auth.addStateListener(this, [this](const std::optional<AuthUser> &user) { authStateChanged(user); });
    startFetchingUser();
}

void UserService::authStateChanged(const std::optional<AuthUser> &user)
{
    // Comes before startFetchingUser, whose read the store would otherwise check against the
    // previous uid.
    m_store.setSignedInUid(user ? std::optional(user->uid) : std::nullopt);
    setUserSession(user);
    if (!user) {
        setCurrentUser(std::nullopt);
        return;
    }
    startFetchingUser();
}

void UserService::startFetchingUser()
{
    assertMainThread();
    detached(fetchUser(), QStringLiteral("Loading the profile"));
}

QCoro::Task<> UserService::fetchUser()
{
    assertMainThread();
    // A copy, not a reference: it is compared with the client's account after the waits to notice
    // a change in between.
    const std::optional<AuthUser> account = m_auth.currentUser();
    if (!account) {
        setCurrentUser(std::nullopt);
        setProfileImageUrl(std::nullopt);
        co_return;
    }
    QPointer<UserService> self(this);
    // Taken as a local because the repair below goes on using the store after a wait during which
    // the service may have been destroyed.
    store::DocumentStore &store = m_store;
    const QString path = StorePaths::user(account->uid);
    auto reading = store.getDocument(path);
    store::DocumentSnapshot document = co_await std::move(reading);
    // The account signed out or another one signed in meanwhile: this is
    // not the profile of whoever is signed in now.
    if (!self || m_auth.currentUser() != account)
        co_return;
    if (!document.exists()) {
        ConsoleLog::write(QStringLiteral("User document does not exist for uid: ") + account->uid
                          + QStringLiteral("; recreating it from the account"));
        auto repairing = writeProfile(store, account->uid, account->email, nameOf(*account), QString());
        co_await std::move(repairing);
        // Read back instead of built from the values just written: the write merges, so the stored
        // document may hold further fields.
        auto rereading = store.getDocument(path);
        document = co_await std::move(rereading);
        // The repair waited twice more, so the earlier test no longer says anything about the
        // account signed in now.
        if (!self || m_auth.currentUser() != account)
            co_return;
    }
    // A decoding error leaves here before either setter runs, so the profile and picture stay as
    // they were.
    User user = User::decode(document.data());
    user.uid = account->uid;
    // Copied out first, since the next line moves the user away.
    const std::optional<QString> imageUrl = user.profileImageUrl;
    setCurrentUser(std::move(user));
    setProfileImageUrl(imageUrl);
}

QCoro::Task<> UserService::signOut()
{
    assertMainThread();
    try {
        // When this throws, the session and profile are kept, as the account has not been signed
        // out.
        m_auth.signOut();
    } catch (const AppError &error) {
        ConsoleLog::write(QStringLiteral("DEBUG: Failed to sign out with error ") + error.description());
        throw;
    }
    setUserSession(std::nullopt);
    setCurrentUser(std::nullopt);
    // The one coroutine keyword in this body; it makes the function a coroutine, so the error
    // rethrown above reaches the caller through the task.
    co_return;
}

User UserService::newProfile(const QString &uid, const QString &email, const QString &fullName,
                             const QString &phoneNumber)
{
    User profile;
    profile.uid = uid;
    profile.isAI = false;
    profile.fullName = fullName;
    profile.email = email;
    profile.phoneNumber = phoneNumber;
    profile.isAnonymous = false;
    return profile;
}

// The strings are taken by value so that the coroutine owns them while it is suspended; the store
// is only referred to and must outlive the write.
QCoro::Task<> UserService::writeProfile(store::DocumentStore &store, QString uid, QString email, QString fullName,
                                        QString phoneNumber)
{
    const store::Map profile = newProfile(uid, email, fullName, phoneNumber).encode();
    auto writing = store.setDocument(StorePaths::user(uid), profile, store::SetMode::Merge);
    co_await std::move(writing);
}

QCoro::Task<QList<User>> UserService::fetchContacts(store::DocumentStore &store, QString uid, std::optional<int> limit)
{
    store::Query query(StorePaths::contacts(uid));
    // The limit applies before the sort by name: a limit of 5 sorts the first five contacts the
    // store delivers, not the first five names of the whole list. Profiles that do not decode make
    // the result shorter still.
    if (limit)
        query = query.limit(*limit);
    auto reading = store.getDocuments(query);
    const store::QuerySnapshot contacts = co_await std::move(reading);
    QStringList ids;
    for (const store::DocumentSnapshot &contact : contacts.documents())
        ids.append(contact.id());
    if (ids.isEmpty())
        co_return QList<User>();
    auto loading = profilesInChunks(store, ids);
    QList<User> users = co_await std::move(loading);
    // Stable, so contacts with equal names keep the order they were delivered in. The comparison
    // is case-sensitive by character code, which puts "Zoe" before "adam".
    std::stable_sort(users.begin(), users.end(),
                     [](const User &a, const User &b) { return QString::compare(a.fullName, b.fullName) < 0; });
    co_return users;
}

QCoro::Task<QList<User>> UserService::fetchUsers(store::DocumentStore &store, QStringList ids)
{
    if (ids.isEmpty())
        co_return QList<User>();
    auto loading = profilesInChunks(store, ids);
    co_return co_await std::move(loading);
}

void UserService::setCurrentUser(std::optional<User> user)
{
    assertMainThread();
    if (assignIfChanged(m_currentUser, std::move(user)))
        emit currentUserChanged();
}

void UserService::setUserSession(std::optional<AuthUser> session)
{
    if (assignIfChanged(m_userSession, std::move(session)))
        emit userSessionChanged();
}

void UserService::setProfileImageUrl(std::optional<QString> url)
{
    if (assignIfChanged(m_profileImageUrl, std::move(url)))
        emit profileImageUrlChanged();
}

} // namespace quorvel

#include "moc_UserService.cpp"
