#pragma once

#include "DocumentWrite.h"
#include "ServerAddress.h"

#include <QString>

#include <functional>
#include <vector>

namespace quorvel::store {

// One computer's login of an account on the shared server: a login role of
// its own with a random secret, made at sign-in, so that resuming the
// session never needs the account's password.
struct DeviceLogin
{
    QString uid;
    QString role;
    QString secret;
};

// Accounts on the shared server (server/5-accounts.sql): each one a login
// role whose password only the server checks; the client sends SCRAM
// verifiers, never a password. Every call connects, blocks until done and
// throws the store's AppErrors: InvalidArgument for an address or e-mail
// the server refuses, AlreadyExists for an e-mail in use, NotFound when no
// account has the e-mail, Unauthenticated for a wrong password,
// PermissionDenied when the server is not set up for this app (it refuses
// the anonymous role), Unavailable when the server cannot be reached. Call
// off the main thread.
class ServerAccounts
{
public:
    explicit ServerAccounts(ServerAddress address);

    const ServerAddress &address() const { return m_address; }

    // The writes made as the new account right after it is made (its
    // profile), from its uid.
    using FirstWrites = std::function<std::vector<DocumentWrite>(const QString &uid)>;
    // Creates the account and this computer's login of it.
    DeviceLogin signUp(const QString &email, const QString &password, const FirstWrites &firstWrites) const;
    // Checks the password and makes this computer's login of the account.
    DeviceLogin signIn(const QString &email, const QString &password) const;
    // Ends `login`: it can log in no more (signing out on this computer).
    void endLogin(const DeviceLogin &login) const;
    // Deletes the account `login` belongs to; none of its logins works again.
    void deleteAccount(const DeviceLogin &login) const;

private:
    DeviceLogin addDeviceLogin(const QString &role, const QString &password) const;

    ServerAddress m_address;
};

} // namespace quorvel::store
