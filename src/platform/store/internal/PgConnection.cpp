#include "PgConnection.h"

#include "platform/store/StoreError.h"

#include <libpq-fe.h>

namespace quorvel::store {

namespace {

QString serverMessage(pg_conn *connection)
{
    return QString::fromUtf8(PQerrorMessage(connection)).trimmed();
}

AppError errorOf(pg_conn *connection, const PGresult *result)
{
    const char *state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    const QByteArray code = state ? QByteArray(state) : QByteArray();
    const char *primary = result ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    const QString message = primary ? QString::fromUtf8(primary) : serverMessage(connection);
    if (PQstatus(connection) != CONNECTION_OK || code.startsWith("08") || code.startsWith("57P"))
        return StoreError::unavailable(QStringLiteral("The store's server cannot be reached: %1").arg(message));
    // The server's time limits for the app's roles (docs/server.md): a row
    // another connection kept locked, or a statement that ran too long.
    if (code == "55P03" || code == "57014")
        return StoreError::deadlineExceeded(QStringLiteral("The server was busy and did not answer in time."));
    if (code == "42501")
        return StoreError::permissionDenied();
    if (code == "P0002")
        return StoreError::notFound(message);
    if (code == "23505")
        return StoreError::alreadyExists(message);
    if (code.startsWith("22"))
        return StoreError::invalidArgument(message);
    return StoreError::internal(
        QStringLiteral("The store's server failed (%1): %2").arg(QString::fromLatin1(code), message));
}

} // namespace

PgConnection::PgConnection(const QByteArray &conninfo)
{
    // Later keywords override earlier ones: the timeout is only a default.
    const QByteArray timeout = QByteArray::number(connectTimeoutSeconds);
    const char *const keywords[] = {"connect_timeout", "dbname", nullptr};
    const char *const values[] = {timeout.constData(), conninfo.constData(), nullptr};
    m_connection = PQconnectdbParams(keywords, values, 1);
    if (PQstatus(m_connection) != CONNECTION_OK) {
        const QString message = serverMessage(m_connection);
        // The server asked for a password and refused the login: it was
        // reached, the password (or the login itself) is wrong.
        const bool refused = PQconnectionNeedsPassword(m_connection) || PQconnectionUsedPassword(m_connection);
        PQfinish(m_connection);
        if (refused)
            throw StoreError::unauthenticated(QStringLiteral("The store's server refused the login: %1").arg(message));
        throw StoreError::unavailable(QStringLiteral("The store's server cannot be reached: %1").arg(message));
    }
}

PgConnection::~PgConnection()
{
    PQfinish(m_connection);
}

PgResult PgConnection::execute(const char *sql, const std::vector<QByteArray> &parameters)
{
    std::vector<const char *> values;
    std::vector<int> lengths;
    for (const QByteArray &parameter : parameters) {
        values.push_back(parameter.constData());
        lengths.push_back(int(parameter.size()));
    }
    PGresult *result =
        PQexecParams(m_connection, sql, int(parameters.size()), nullptr, values.data(), lengths.data(), nullptr, 0);
    const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        const AppError error = errorOf(m_connection, result);
        PQclear(result);
        throw error;
    }
    return PgResult(result);
}

QByteArray PgConnection::scramVerifier(const QByteArray &password)
{
    // The role name is not part of a SCRAM verifier; libpq only asks for one.
    char *verifier = PQencryptPasswordConn(m_connection, password.constData(), "unused", "scram-sha-256");
    if (!verifier)
        throw StoreError::internal(
            QStringLiteral("The password could not be prepared: %1").arg(serverMessage(m_connection)));
    const QByteArray result(verifier);
    PQfreemem(verifier);
    return result;
}

bool PgConnection::isUsable() const
{
    return PQstatus(m_connection) == CONNECTION_OK;
}

bool PgConnection::checkAlive()
{
    // A server that ends a connection sends its reason, then closes it: one
    // read takes the reason, only the next finds the connection closed.
    return PQconsumeInput(m_connection) && PQconsumeInput(m_connection) && isUsable();
}

void PgConnection::listen(const char *channel)
{
    const QByteArray statement = QByteArray("LISTEN ") + channel;
    execute(statement.constData());
    m_listening = true;
}

void PgConnection::unlisten()
{
    m_listening = false;
    execute("UNLISTEN *");
}

bool PgConnection::takeForeignNotices()
{
    if (!PQconsumeInput(m_connection))
        throw errorOf(m_connection, nullptr);
    const int ownPid = PQbackendPID(m_connection);
    bool foreign = false;
    while (PGnotify *notice = PQnotifies(m_connection)) {
        foreign = foreign || notice->be_pid != ownPid;
        PQfreemem(notice);
    }
    return foreign;
}

} // namespace quorvel::store
