#pragma once

#include "models/User.h"
#include "platform/auth/AuthUser.h"

#include <QList>
#include <QObject>
#include <QStringList>

#include <qcorotask.h>

#include <optional>

namespace quorvel {

class AuthClient;

namespace store {
class DocumentStore;
}

// The signed-in account and its profile for the whole program. Follows the
// authentication state, reads `users/<uid>` into `currentUser`, and looks up
// other users' profiles (contacts, chat participants). Main thread only.
//
// A profile read that finishes after the account it was started for has
// signed out or been replaced is dropped: it never becomes the profile of
// whoever is signed in now.
//
// An account whose profile is missing (an account deletion cut short, a file
// of an earlier version) is never locked out: its profile is recreated from
// the name and e-mail address the account keeps.
class UserService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool hasCurrentUser READ hasCurrentUser NOTIFY currentUserChanged)
    Q_PROPERTY(QString currentUserName READ currentUserName NOTIFY currentUserChanged)
    Q_PROPERTY(QString currentUserEmail READ currentUserEmail NOTIFY currentUserChanged)
public:
    // Registers the authentication-state listener on `auth` and loads the
    // profile from `store`; both outlive the service.
    UserService(AuthClient &auth, store::DocumentStore &store, QObject *parent = nullptr);

    const std::optional<User> &currentUser() const { return m_currentUser; }
    bool hasCurrentUser() const { return m_currentUser.has_value(); }
    QString currentUserName() const { return m_currentUser ? m_currentUser->fullName : QString(); }
    QString currentUserEmail() const { return m_currentUser ? m_currentUser->email : QString(); }
    // The loaded profile's uid; none while signed out or not loaded.
    std::optional<QString> currentUid() const { return m_currentUser ? m_currentUser->uid : std::nullopt; }
    const std::optional<AuthUser> &userSession() const { return m_userSession; }
    // The accounts client the service follows, for operations done for
    // whoever is signed in.
    const AuthClient &authClient() const { return m_auth; }
    const std::optional<QString> &profileImageUrl() const { return m_profileImageUrl; }

    void setCurrentUser(std::optional<User> user);

    // Reloads the profile of the signed-in account. A missing profile
    // document is logged and recreated first. Throws read, write and
    // decoding errors.
    QCoro::Task<> fetchUser();
    // Runs fetchUser without waiting for it; a failure is logged and leaves the profile as it was.
    void startFetchingUser();
    // Signs out of the authentication client; a failure is logged and thrown.
    QCoro::Task<> signOut();

    // The profile of a new account: a person (not the assistant), not
    // anonymous, without a picture.
    static User newProfile(const QString &uid, const QString &email, const QString &fullName,
                           const QString &phoneNumber);
    // Writes newProfile(...) to `users/<uid>` in `store`, merged into any
    // stored document: its fields replace the stored ones, other stored
    // fields stay.
    static QCoro::Task<> writeProfile(store::DocumentStore &store, QString uid, QString email, QString fullName,
                                      QString phoneNumber);

    // The profiles of a user's contacts, sorted by full name (plain text order).
    static QCoro::Task<QList<User>> fetchContacts(store::DocumentStore &store, QString uid,
                                                  std::optional<int> limit = std::nullopt);
    // The profiles of the given uids, in the order the store delivers them.
    static QCoro::Task<QList<User>> fetchUsers(store::DocumentStore &store, QStringList ids);

signals:
    void currentUserChanged();
    void userSessionChanged();
    void profileImageUrlChanged();

private:
    void authStateChanged(const std::optional<AuthUser> &user);
    void setUserSession(std::optional<AuthUser> session);
    void setProfileImageUrl(std::optional<QString> url);

    AuthClient &m_auth;
    store::DocumentStore &m_store;
    std::optional<User> m_currentUser;
    std::optional<AuthUser> m_userSession;
    std::optional<QString> m_profileImageUrl;
};

} // namespace quorvel
