/*
 * Makes a PostgreSQL database for this process on the first call of instance() and runs libpq
 * statements in it. Two owner connections stay open: m_owner carries the statements, while m_watch
 * is taken up by one long call. Two threads must not use a libpq connection at once, so m_mutex
 * guards m_owner as well as the set of known accounts. That mutex is not recursive and value()
 * takes it, also for execute(), so neither may be called while it is held.
 */
#include "TestServer.h"

#include <QCoreApplication>

#include <libpq-fe.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace quorvel::test {

namespace {

pg_conn *connect(const QByteArray &conninfo)
{
    pg_conn *connection = PQconnectdb(conninfo.constData());
    // PQconnectdb gives a connection object for a failed attempt too; it holds the message, which
    // is copied before PQfinish frees it.
    if (PQstatus(connection) != CONNECTION_OK) {
        const std::string message = PQerrorMessage(connection);
        PQfinish(connection);
        throw std::runtime_error("cannot reach the test server: " + message);
    }
    return connection;
}

// Message and value are copied before PQclear frees them, and the throw comes after it, so a
// failed statement does not leak its result. Parameters go as zero-terminated text: an empty
// QByteArray arrives as an empty string, not as NULL. No row, a NULL and an empty text all come
// back as an empty array.
QByteArray run(pg_conn *connection, const char *sql, const std::vector<QByteArray> &parameters)
{
    std::vector<const char *> values;
    for (const QByteArray &parameter : parameters)
        values.push_back(parameter.constData());
    PGresult *result = PQexecParams(connection, sql, int(values.size()), nullptr, values.data(), nullptr, nullptr, 0);
    const ExecStatusType status = PQresultStatus(result);
    const std::string message = PQresultErrorMessage(result);
    const bool hasValue = PQntuples(result) > 0 && PQnfields(result) > 0;
    const QByteArray first = hasValue ? QByteArray(PQgetvalue(result, 0, 0)) : QByteArray();
    PQclear(result);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        throw std::runtime_error("test server statement failed: " + message);
    return first;
}

QByteArray quotedIdentifier(pg_conn *connection, const QByteArray &name)
{
    // The escaped name already includes its surrounding double quotes; libpq allocates it, so
    // PQfreemem must free it.
    char *quoted = PQescapeIdentifier(connection, name.constData(), size_t(name.size()));
    const QByteArray result(quoted);
    PQfreemem(quoted);
    return result;
}

} // namespace

TestServer *TestServer::instance()
{
    // A static's initializer runs once even when several threads arrive together, and a nullptr
    // result is kept as well. If it throws, the next call tries again.
    static const std::unique_ptr<TestServer> server = []() -> std::unique_ptr<TestServer> {
        const QByteArray parameters = qgetenv("QUORVEL_TEST_POSTGRES");
        if (parameters.isEmpty())
            return nullptr;
        const QByteArray database = "test_" + QByteArray::number(QCoreApplication::applicationPid());
        pg_conn *maintenance = connect(parameters + " dbname=postgres");
        const QByteArray name = quotedIdentifier(maintenance, database);
        // Process ids are reused, so a database such as test_4711 may be left from an earlier
        // process; FORCE ends sessions still connected to it.
        run(maintenance, ("DROP DATABASE IF EXISTS " + name + " WITH (FORCE)").constData(), {});
        run(maintenance, ("CREATE DATABASE " + name + " TEMPLATE quorvel_template").constData(), {});
        // As run-server.sh closes a team's database (a copy has the default rights).
        run(maintenance, ("REVOKE TEMPORARY ON DATABASE " + name + " FROM PUBLIC").constData(), {});
        PQfinish(maintenance);
        return std::unique_ptr<TestServer>(new TestServer(parameters, database));
    }();
    return server.get();
}

// ownerLogin() reads m_server and m_database, so both must stay declared before m_owner in the
// class: members are initialized in the order of declaration.
TestServer::TestServer(QByteArray server, QByteArray database)
    : m_server(std::move(server))
    , m_database(std::move(database))
    , m_owner(connect(ownerLogin()))
{
    // Fixtures hold an anonymous connection through a test, which on a
    // loaded machine or under the sanitizers outlasts the team's 10 s.
    run(m_owner, "UPDATE quorvel.session_bounds SET check_every = '200 ms', anonymous_session = '2 min'", {});
    // The watch runs until its session ends; the server ends it too once
    // this process is gone (client_connection_check_interval).
    m_watch = connect(ownerLogin()
                      + " options='-c statement_timeout=0 -c idle_in_transaction_session_timeout=0"
                        " -c client_connection_check_interval=1000'");
    // PQsendQuery returns once the call is sent, without waiting for it to end. The connection is
    // then busy, which is why m_owner cannot be used for this.
    if (!PQsendQuery(m_watch, "CALL quorvel.watch_sessions()"))
        throw std::runtime_error(std::string("cannot start the server's watch: ") + PQerrorMessage(m_watch));
}

TestServer::~TestServer()
{
    PQfinish(m_watch);
    PQfinish(m_owner);
    // An exception leaving a destructor would end the process, so a failure to drop the database
    // is caught here.
    try {
        pg_conn *maintenance = connect(m_server + " dbname=postgres");
        run(maintenance,
            ("DROP DATABASE IF EXISTS " + quotedIdentifier(maintenance, m_database) + " WITH (FORCE)").constData(), {});
        PQfinish(maintenance);
    } catch (const std::runtime_error &) {
        // The server went first: the whole cluster is thrown away with it.
    }
}

void TestServer::clear()
{
    execute("TRUNCATE quorvel.documents, quorvel.objects");
}

QByteArray TestServer::ownerLogin() const
{
    return m_server + " dbname=" + m_database;
}

QString TestServer::address() const
{
    return QString::fromUtf8(ownerLogin());
}

// The role stands unquoted among libpq's parameters, where a space ends a value, so a uid must not
// contain spaces, quotes or backslashes.
QByteArray TestServer::accountLogin(const QString &uid)
{
    return m_server + " dbname=" + m_database + " user=" + accountRole(uid);
}

// Returns the plain name, e.g. test_4711_ada for the uid ada in test_4711. A DO block takes no
// parameters, so only there is the quoted form spliced into the SQL; the accounts row gets the
// plain name as a bound value.
QByteArray TestServer::accountRole(const QString &uid)
{
    const QByteArray role = m_database + '_' + uid.toUtf8();
    QByteArray quoted;
    {
        // The lock covers the set and the use of m_owner, and must end with this block because
        // execute() below takes it again. Two threads may both find the uid missing; the
        // duplicate_object handler and ON CONFLICT make the second pass harmless.
        const std::lock_guard lock(m_mutex);
        if (m_accounts.contains(uid))
            return role;
        quoted = quotedIdentifier(m_owner, role);
    }
    // Roles belong to the whole server: one of an earlier test of this
    // process may exist already.
    execute(("DO $$ BEGIN CREATE ROLE " + quoted
             + " LOGIN IN ROLE quorvel_user, quorvel_test_trusted; EXCEPTION WHEN duplicate_object THEN NULL; END $$")
                .constData());
    execute("INSERT INTO quorvel.accounts (role_name, uid, email) VALUES ($1, $2, $2 || '@example.org')"
            " ON CONFLICT DO NOTHING",
            {role, uid.toUtf8()});
    // Recorded only after both statements succeeded, so that an account whose creation failed is
    // tried again at the next call.
    const std::lock_guard lock(m_mutex);
    m_accounts.insert(uid);
    return role;
}

QByteArray TestServer::anonymousLogin() const
{
    return m_server + " dbname=" + m_database + " user=quorvel_anonymous password=quorvel-anonymous";
}

std::function<QByteArray(const std::optional<QString> &uid)> TestServer::accountLogins()
{
    // The function captures this and must not be called after the server object is gone.
    return [this](const std::optional<QString> &uid) { return uid ? accountLogin(*uid) : anonymousLogin(); };
}

void TestServer::execute(const char *sql, const std::vector<QByteArray> &parameters)
{
    value(sql, parameters);
}

QByteArray TestServer::value(const char *sql, const std::vector<QByteArray> &parameters)
{
    const std::lock_guard lock(m_mutex);
    return run(m_owner, sql, parameters);
}

} // namespace quorvel::test
