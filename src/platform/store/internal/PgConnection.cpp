#include "PgConnection.h"

#include "platform/store/StoreError.h"
#include "platform/system/ConsoleLog.h"

#include <QMutex>
#include <QRegularExpression>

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

// libpq keeps no SQLSTATE of an error at a connection's start, only its
// text: the server's own FATAL line, right after libpq's "failed: " (a host
// name or socket path holding the same words is no server's). Every error
// after the start is told by its SQLSTATE (errorOf). The words are
// PostgreSQL's English ones: a server set to another language reads as
// refusing the login, or as out of reach.
bool hasServerFatal(const QString &message, const QString &pattern)
{
    const QRegularExpression fatal(QStringLiteral("(?:^|failed: )FATAL:  (?:%1)").arg(pattern),
                                   QRegularExpression::MultilineOption);
    return fatal.match(message).hasMatch();
}

// The server took the login but has no connection to spare: the role's,
// the database's or the whole server's limit is reached (SQLSTATE 53300).
bool isOutOfConnections(const QString &message)
{
    return hasServerFatal(message,
                          QStringLiteral("sorry, too many clients already$|too many connections for "
                                         "(?:role|database) \".*\"$|remaining connection slots are reserved for "));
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

// The `options` the address itself names (empty when none, or when it
// cannot be read: libpq then says why at connecting).
QByteArray addressOptions(const QByteArray &conninfo)
{
    PQconninfoOption *parsed = PQconninfoParse(conninfo.constData(), nullptr);
    QByteArray options;
    for (PQconninfoOption *option = parsed; option && option->keyword; ++option) {
        if (qstrcmp(option->keyword, "options") == 0 && option->val)
            options = option->val;
    }
    PQconninfoFree(parsed);
    return options;
}

} // namespace

QByteArray PgConnection::sessionSettings()
{
    // Anyone may give their own role, the public anonymous one included,
    // defaults of their choosing (ALTER ROLE current_user SET ...), and the
    // database's defaults belong to whoever runs the server: a session
    // starting read-only, with a 1 ms statement limit, ending itself at
    // its first error or when idle for a moment, without row security, in
    // another encoding or byte format, or with GIN lookups cut short would
    // fail or misread for everyone using that role. The settings of the
    // connection's start outrank both, so every session of the app begins
    // with the ones it relies on.
    return "-c default_transaction_read_only=off -c default_transaction_isolation=read\\ committed"
           " -c default_transaction_deferrable=off"
           " -c lock_timeout="
        + QByteArray::number(lockTimeout.count())
        + " -c statement_timeout=" + QByteArray::number(statementTimeout.count())
        + " -c idle_in_transaction_session_timeout=" + QByteArray::number(idleInTransactionTimeout.count())
        + " -c idle_session_timeout=0 -c exit_on_error=off -c row_security=on -c search_path=pg_catalog"
          " -c client_encoding=UTF8 -c bytea_output=hex -c DateStyle=ISO -c IntervalStyle=postgres"
          " -c extra_float_digits=1 -c standard_conforming_strings=on -c array_nulls=on"
          " -c transform_null_equals=off -c gin_fuzzy_search_limit=0 -c check_function_bodies=on";
}

PgConnection::PgConnection(const QByteArray &conninfo, std::chrono::milliseconds replyTimeout)
    : m_replyTimeout(replyTimeout)
{
    // Later keywords override earlier ones: the TCP ones (ignored over a
    // local socket) are only defaults, the session's settings are not. The
    // address's own options follow the app's (the last of a name wins), so
    // an address may only choose its own, such as a shorter lock time.
    const QByteArray timeout = QByteArray::number(connectTimeoutSeconds);
    const QByteArray idle = QByteArray::number(keepaliveIdleSeconds);
    const QByteArray interval = QByteArray::number(keepaliveIntervalSeconds);
    const QByteArray count = QByteArray::number(keepaliveCount);
    const QByteArray userTimeout = QByteArray::number(userTimeoutMilliseconds);
    const QByteArray options = (sessionSettings() + ' ' + addressOptions(conninfo)).trimmed();
    const char *const keywords[] = {"connect_timeout",
                                    "keepalives",
                                    "keepalives_idle",
                                    "keepalives_interval",
                                    "keepalives_count",
                                    "tcp_user_timeout",
                                    "dbname",
                                    "options",
                                    nullptr};
    const char *const values[] = {timeout.constData(),
                                  "1",
                                  idle.constData(),
                                  interval.constData(),
                                  count.constData(),
                                  userTimeout.constData(),
                                  conninfo.constData(),
                                  options.constData(),
                                  nullptr};
    m_connection = PQconnectdbParams(keywords, values, 1);
    if (PQstatus(m_connection) != CONNECTION_OK) {
        const QString message = serverMessage(m_connection);
        // The server was reached and refused the login: it asked for a
        // password, or ended the start with its own error (a login let in
        // without a password, such as the anonymous one, to a database that
        // is not there or not open to it). The password, the login itself,
        // or the database is wrong or ended. A server starting up or
        // shutting down is only away for now, and so is one that took the
        // password but did not answer in time (a wrong one gets its FATAL).
        const bool wasRefused = PQconnectionNeedsPassword(m_connection)
            || (hasServerFatal(message, QStringLiteral("."))
                && !hasServerFatal(message, QStringLiteral("the database system is ")));
        PQfinish(m_connection);
        if (isOutOfConnections(message)) {
            logDetail(message);
            throw StoreError::deadlineExceeded(
                QStringLiteral("The server has no connection to spare for this sign-in right now."));
        }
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
