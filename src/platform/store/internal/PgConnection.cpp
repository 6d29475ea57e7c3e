#include "PgConnection.h"

#include "platform/store/StoreError.h"
#include "platform/system/ConsoleLog.h"

#include <QMutex>

#include <libpq-fe.h>
#include <poll.h>

#include <cerrno>

namespace quorvel::store {

namespace {

QString serverMessage(pg_conn *connection)
{
    return QString::fromUtf8(PQerrorMessage(connection)).trimmed();
}

// libpq's own words (host names, sockets, "Is the server running ...?")
// help whoever reads the log, not the user. A connection failing again
// and again for the same reason logs it once.
void logDetail(const QString &detail)
{
    static QMutex mutex;
    static QString lastLogged;
    const QMutexLocker lock(&mutex);
    if (detail == lastLogged)
        return;
    lastLogged = detail;
    ConsoleLog::write(QStringLiteral("The store's server: %1").arg(detail));
}

AppError unreachable(const QString &detail)
{
    logDetail(detail);
    return StoreError::unavailable(QStringLiteral("The server cannot be reached right now."));
}

AppError refused(const QString &detail)
{
    logDetail(detail);
    return StoreError::unauthenticated(QStringLiteral("This computer's sign-in to the server was refused."));
}

AppError errorOf(pg_conn *connection, const PGresult *result)
{
    const char *state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    const QByteArray code = state ? QByteArray(state) : QByteArray();
    const char *primary = result ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    const QString message = primary ? QString::fromUtf8(primary) : serverMessage(connection);
    if (PQstatus(connection) != CONNECTION_OK || code.startsWith("08") || code.startsWith("57P"))
        return unreachable(message);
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

PgConnection::PgConnection(const QByteArray &conninfo, std::chrono::milliseconds replyTimeout)
    : m_replyTimeout(replyTimeout)
{
    // Later keywords override earlier ones: these are only defaults. Over a
    // local socket libpq ignores the TCP ones.
    const QByteArray timeout = QByteArray::number(connectTimeoutSeconds);
    const QByteArray idle = QByteArray::number(keepaliveIdleSeconds);
    const QByteArray interval = QByteArray::number(keepaliveIntervalSeconds);
    const QByteArray count = QByteArray::number(keepaliveCount);
    const QByteArray userTimeout = QByteArray::number(userTimeoutMilliseconds);
    const char *const keywords[] = {"connect_timeout",  "keepalives",       "keepalives_idle", "keepalives_interval",
                                    "keepalives_count", "tcp_user_timeout", "dbname",          nullptr};
    const char *const values[] = {timeout.constData(),  "1",
                                  idle.constData(),     interval.constData(),
                                  count.constData(),    userTimeout.constData(),
                                  conninfo.constData(), nullptr};
    m_connection = PQconnectdbParams(keywords, values, 1);
    if (PQstatus(m_connection) != CONNECTION_OK) {
        const QString message = serverMessage(m_connection);
        // The server asked for a password and refused the login: it was
        // reached, the password (or the login itself) is wrong or ended.
        const bool wasRefused = PQconnectionNeedsPassword(m_connection) || PQconnectionUsedPassword(m_connection);
        PQfinish(m_connection);
        if (wasRefused)
            throw refused(message);
        throw unreachable(message);
    }
}

PgConnection::~PgConnection()
{
    PQfinish(m_connection);
}

PgResult PgConnection::execute(const char *sql, const std::vector<QByteArray> &parameters)
{
    if (!isUsable())
        throw unreachable(QStringLiteral("the connection was lost earlier"));
    std::vector<const char *> values;
    std::vector<int> lengths;
    for (const QByteArray &parameter : parameters) {
        values.push_back(parameter.constData());
        lengths.push_back(int(parameter.size()));
    }
    if (!PQsendQueryParams(m_connection, sql, int(parameters.size()), nullptr, values.data(), lengths.data(), nullptr,
                           0))
        throw errorOf(m_connection, nullptr);
    awaitReply();
    // One statement gives one result; the error of a failed one comes first.
    PGresult *result = PQgetResult(m_connection);
    while (PGresult *extra = PQgetResult(m_connection))
        PQclear(extra);
    const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        const AppError error = errorOf(m_connection, result);
        PQclear(result);
        throw error;
    }
    return PgResult(result);
}

void PgConnection::ping()
{
    if (!isUsable() || !PQsendQuery(m_connection, ""))
        throw unreachable(serverMessage(m_connection));
    awaitReply();
    while (PGresult *result = PQgetResult(m_connection))
        PQclear(result);
    if (!isUsable())
        throw unreachable(serverMessage(m_connection));
}

void PgConnection::awaitReply()
{
    // A query's text and parameters may not fit the socket's buffer at once.
    while (true) {
        const int flushed = PQflush(m_connection);
        if (flushed < 0)
            throw errorOf(m_connection, nullptr);
        if (flushed == 0)
            break;
        waitForSocket(true);
    }
    while (PQisBusy(m_connection)) {
        waitForSocket(false);
        if (!PQconsumeInput(m_connection))
            throw errorOf(m_connection, nullptr);
    }
}

void PgConnection::waitForSocket(bool writing)
{
    pollfd socket{PQsocket(m_connection), short(writing ? POLLOUT : POLLIN), 0};
    int ready;
    do {
        ready = poll(&socket, 1, int(m_replyTimeout.count()));
    } while (ready < 0 && errno == EINTR);
    if (ready == 0)
        throw lost(QStringLiteral("no reply within %1 ms").arg(m_replyTimeout.count()));
    if (ready < 0)
        throw lost(QStringLiteral("waiting for the server failed (%1)").arg(errno));
}

AppError PgConnection::lost(const QString &detail)
{
    // What the server might still send belongs to a request given up on:
    // the connection is not used again.
    m_lost = true;
    return unreachable(detail);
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
    return !m_lost && PQstatus(m_connection) == CONNECTION_OK;
}

bool PgConnection::checkAlive()
{
    // A server that ends a connection sends its reason, then closes it: one
    // read takes the reason, only the next finds the connection closed.
    return !m_lost && PQconsumeInput(m_connection) && PQconsumeInput(m_connection) && isUsable();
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

std::vector<QByteArray> PgConnection::takeForeignNotices()
{
    if (m_lost)
        throw unreachable(QStringLiteral("the connection was lost earlier"));
    if (!PQconsumeInput(m_connection))
        throw errorOf(m_connection, nullptr);
    const int ownPid = PQbackendPID(m_connection);
    std::vector<QByteArray> payloads;
    while (PGnotify *notice = PQnotifies(m_connection)) {
        if (notice->be_pid != ownPid)
            payloads.emplace_back(notice->extra);
        PQfreemem(notice);
    }
    return payloads;
}

} // namespace quorvel::store
