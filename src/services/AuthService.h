#pragma once

#include "services/AuthError.h"

#include "platform/auth/AuthUser.h"
#include "platform/auth/StartupProblem.h"

#include <QObject>

#include <qcorotask.h>

#include <optional>

namespace quorvel {

class AuthClient;
class UserService;

namespace store {
class DocumentStore;
}

// Signs the user in and out with e-mail and password and creates accounts
// together with their profile document `users/<uid>` (one transaction: never
// one without the other). Publishes the signed-in account and the last
// failure of a sign-in, an account creation or the loading of the signed-in
// account's profile; the sign-in screen shows that failure while `showError`
// is true, so nobody is kept out without being told why. Failures are never
// thrown to the caller. Main thread only.
class AuthService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isSignedIn READ isSignedIn NOTIFY userSessionChanged)
    Q_PROPERTY(QString errorDescription READ errorDescription NOTIFY authErrorChanged)
    Q_PROPERTY(bool showError READ showError WRITE setShowError NOTIFY showErrorChanged)
public:
    // Adopts the session `auth` restored; `users` loads the profiles and
    // `store` keeps the account's data. All three outlive the service.
    AuthService(AuthClient &auth, UserService &users, store::DocumentStore &store, QObject *parent = nullptr);

    const std::optional<AuthUser> &userSession() const { return m_userSession; }
    bool isSignedIn() const { return m_userSession.has_value(); }
    // Trouble the start found with the stored data (a missing, emptied or
    // unreadable store file, a saved session whose account is gone); none
    // on a sound start or a first run.
    const std::optional<StartupProblem> &startupProblem() const;
    const std::optional<AuthError> &authError() const { return m_authError; }
    QString errorDescription() const;
    bool showError() const { return m_showError; }
    // The alert clears the flag when it closes.
    void setShowError(bool showError);

    // The signed-in account, or none after a failure (published as
    // authError). Then loads its profile, recreating a missing one; a
    // failure of that is published too.
    QCoro::Task<std::optional<AuthUser>> signIn(QString email, QString password);
    // Creates the account with its profile, signs it in and loads the
    // profile. A failure is published; a failed creation stores nothing.
    QCoro::Task<> createAccount(QString email, QString password, QString fullName, QString phoneNumber);
    // Loads the signed-in account's profile (see UserService::fetchUser); a
    // failure is published like a failed sign-in.
    QCoro::Task<> loadProfile();
    // A failure is only logged; the session then stays.
    void signOut();
    // Deletes the signed-in account with all of its data: in one store batch
    // every document of the user's own branches (`users/<uid>`,
    // `messages/<uid>`, `latest-messages/<uid>` and `stared-messages/<uid>`
    // with everything below them), then the account, then signs out. Chat
    // rooms shared with others stay. Throws the first failure; nothing after
    // the failed step has happened, so it can be tried again. Does nothing
    // when nobody is signed in.
    QCoro::Task<> deleteAccount();

signals:
    void userSessionChanged();
    void authErrorChanged();
    void showErrorChanged();

private:
    QCoro::Task<> deleteStoredData(QString uid);
    void setUserSession(std::optional<AuthUser> session);
    void publishFailure(AuthError error);
    void reloadProfile();

    AuthClient &m_auth;
    UserService &m_users;
    store::DocumentStore &m_store;
    std::optional<AuthUser> m_userSession;
    std::optional<AuthError> m_authError;
    bool m_showError = false;
};

} // namespace quorvel
