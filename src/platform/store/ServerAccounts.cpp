/*
 * Carries out each account operation over connections local to the call. Signing up and signing in
 * start as the anonymous role to find the account's own role, then connect as that role with the
 * password and register a fresh random secret as this device's login. Ending a login or deleting
 * the account connects with that secret, so the password is not needed again.
 */
#include "ServerAccounts.h"

#include "StoreError.h"
#include "Timestamp.h"
#include "internal/PgConnection.h"
#include "internal/ServerRequests.h"

#include <QRandomGenerator>

namespace quorvel::store {

namespace {

// Must stay a multiple of 4, since newSecret() fills whole 32-bit words: 32 bytes are 8 words and
// become 43 base64 characters without padding.
constexpr int secretBytes = 32;

QString newSecret()
{
    QByteArray bytes(secretBytes, Qt::Uninitialized);
    // system() draws on the operating system's random source; a seeded generator would repeat its
    // output for the same seed.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), secretBytes / 4);
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// The anonymous login is no secret: a server that refuses it is not set
// up for this app (or has no database of the address's name).
PgConnection anonymousConnection(const ServerAddress &address)
{
    try {
        return PgConnection(address.anonymousParameters());
    } catch (const AppError &error) {
        // Only a refused login is translated. Passed on as Unauthenticated, it would look to the
        // caller like a wrong account password.
        if (!StoreError::is(error, StoreError::Unauthenticated))
            throw;
        throw AppError(StoreError::domain(), StoreError::PermissionDenied,
                       QStringLiteral("The server does not accept this app's sign-in: %1").arg(error.description()));
    }
}

} // namespace

ServerAccounts::ServerAccounts(ServerAddress address)
    : m_address(std::move(address))
{
}

DeviceLogin ServerAccounts::signUp(const QString &email, const QString &password, const FirstWrites &firstWrites) const
{
    PgConnection anonymous = anonymousConnection(m_address);
    const QByteArray verifier = anonymous.scramVerifier(password.toUtf8());
    const QString uid =
        anonymous.execute("SELECT quorvel.create_account($1, $2)", {email.toUtf8(), verifier}).text(0, 0);
    // create_account() returns the uid, but connecting needs the role's name, so that is asked for
    // separately.
    const QString role = anonymous.execute("SELECT quorvel.role_of($1)", {email.toUtf8()}).text(0, 0);
    DeviceLogin login = addDeviceLogin(role, password);
    // An empty firstWrites counts as no writes, and the extra connection is then skipped.
    const std::vector<DocumentWrite> writes = firstWrites ? firstWrites(uid) : std::vector<DocumentWrite>();
    if (!writes.empty()) {
        PgConnection account(m_address.parameters(login.role, login.secret));
        account.execute("SELECT quorvel.commit($1, $2)",
                        {ServerRequests::writes(writes), ServerRequests::time(Timestamp::deviceNow())});
    }
    return login;
}

DeviceLogin ServerAccounts::signIn(const QString &email, const QString &password) const
{
    QString role;
    {
        // The block ends the anonymous connection's life before addDeviceLogin() opens the
        // account's.
        PgConnection anonymous = anonymousConnection(m_address);
        role = anonymous.execute("SELECT quorvel.role_of($1)", {email.toUtf8()}).text(0, 0);
    }
    // Checked before connecting, so an unknown e-mail is reported as NotFound and not as a failed
    // login.
    if (role.isEmpty())
        throw StoreError::notFound(QStringLiteral("No account has this e-mail address."));
    return addDeviceLogin(role, password);
}

DeviceLogin ServerAccounts::addDeviceLogin(const QString &role, const QString &password) const
{
    // Connecting is the password check: a wrong one throws here, before any secret is made.
    PgConnection account(m_address.parameters(role, password));
    // The role stays empty at first, because add_login() names it only once it has the verifier of
    // the new secret.
    DeviceLogin login{account.execute("SELECT quorvel.current_uid()").text(0, 0), QString(), newSecret()};
    const QByteArray verifier = account.scramVerifier(login.secret.toUtf8());
    login.role = account.execute("SELECT quorvel.add_login($1)", {verifier}).text(0, 0);
    return login;
}

void ServerAccounts::endLogin(const DeviceLogin &login) const
{
    // The server learns which login to end from the connection itself, so the statement takes no
    // argument.
    PgConnection device(m_address.parameters(login.role, login.secret));
    device.execute("SELECT quorvel.end_login()");
}

void ServerAccounts::deleteAccount(const DeviceLogin &login) const
{
    PgConnection device(m_address.parameters(login.role, login.secret));
    device.execute("SELECT quorvel.delete_account()");
}

} // namespace quorvel::store
