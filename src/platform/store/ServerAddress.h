#pragma once

#include <QByteArray>
#include <QString>

#include <utility>
#include <vector>

namespace quorvel::store {

// Where the shared server is, as the user types it in Settings > Account:
// "host", "host:port" or "host:port/database", a postgresql:// URI, or
// libpq's "key=value ..." parameters (for TLS settings such as
// sslmode=verify-full). The database is "quorvel" unless the address names
// one. A user name or password in the address is replaced by the account's.
class ServerAddress
{
public:
    static constexpr auto defaultDatabase = "quorvel";
    // The role that may only sign up (server/5-accounts.sql); its password
    // is no secret (scripts/run-server.sh sets it).
    static constexpr auto anonymousRole = "quorvel_anonymous";
    static constexpr auto anonymousPassword = "quorvel-anonymous";

    // Throws StoreError::invalidArgument when the text is no address.
    explicit ServerAddress(const QString &text);

    const QString &text() const { return m_text; }
    // libpq's parameters for logging in as `role` with `password`.
    QByteArray parameters(const QString &role, const QString &password) const;
    QByteArray anonymousParameters() const;

private:
    QString m_text;
    std::vector<std::pair<QByteArray, QByteArray>> m_options; // without user and password
};

} // namespace quorvel::store
