#pragma once

#include "AccountDocument.h"
#include "AuthUser.h"
#include "SessionFile.h"

#include "platform/store/DocumentStore.h"
#include "platform/store/ServerAccounts.h"

#include <QPointer>

#include <qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace quorvel {

class SecretStore;

// The accounts of a shared server for AuthClient, and the store's logins
// to that server. Signing in or up makes this computer's own login of the
// account (store::ServerAccounts): the session file keeps its role, the
// server's address and the account's e-mail and name; its random secret
// goes to the desktop's secret store (SecretStore). The password is kept
// nowhere. Failures are AppErrors of errorDomain::auth with the codes of
// AuthErrorCode, as for the accounts on this computer; a server that
// cannot be reached is NetworkError with the reason. Main thread only,
// except storeLogin()'s function.
class ServerSession
{
public:
    static constexpr auto sessionFileName = "server-session.json";

    ServerSession(store::ServerAddress address, SecretStore &secrets, const QString &dataFolder);
    ~ServerSession();

    const store::ServerAddress &address() const { return m_address; }

    // The store's login (called on its worker): the signed-in account's own,
    // waiting at most secretWait for its secret to be read at start; the
    // anonymous role when signed out.
    store::DocumentStore::ServerLogin storeLogin() const;
    static constexpr std::chrono::seconds secretWait{10};

    // The saved session's account (none: no session of this server). Its
    // secret is read in the background; `onLost` runs when it is not there,
    // and the session is then gone.
    std::optional<AuthUser> restore(std::function<void()> onLost);

    QCoro::Task<AuthUser> signIn(QString email, QString password);
    // The account's profile is written as the new account right after it
    // was made (a server makes accounts and documents in separate steps).
    QCoro::Task<AuthUser> createUser(QString email, QString password, QString displayName,
                                     std::optional<AccountDocument> document);
    // Forgets the session here at once; ends the login on the server and
    // removes its secret in the background.
    void signOut();
    // Deletes the account on the server, then forgets the session.
    QCoro::Task<> deleteAccount();

    // The secret store's name of a login's secret.
    static QString secretName(const QString &role);

private:
    struct Credentials;

    QCoro::Task<AuthUser> startSession(store::DeviceLogin login, QString email, QString displayName);
    // The background steps outlive the session object: they hold what they use.
    static QCoro::Task<> readSecret(std::shared_ptr<Credentials> credentials, QPointer<SecretStore> secrets,
                                    QString role, std::function<void()> onLost);
    static QCoro::Task<> endLogin(store::ServerAddress address, QPointer<SecretStore> secrets,
                                  store::DeviceLogin login);
    std::optional<store::DeviceLogin> currentLogin() const;
    void setLogin(std::optional<store::DeviceLogin> login, bool pending);
    // Clears the login and removes the session file (throws AppError when it cannot).
    void forget();

    const store::ServerAddress m_address;
    QPointer<SecretStore> m_secrets;
    SessionFile m_sessionFile;
    const std::shared_ptr<Credentials> m_credentials; // shared with the store's worker
};

} // namespace quorvel
