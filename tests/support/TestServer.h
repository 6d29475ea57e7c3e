#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

struct pg_conn;

namespace quorvel::test {

// The private PostgreSQL server the test command starts
// (scripts/test-postgres.sh), named by QUORVEL_TEST_POSTGRES. Each test
// process works in a database of its own, copied from the server's
// template at first use and dropped when the process ends; accounts are
// login roles named after that database and the uid, trusted without a
// password (the group quorvel_test_trusted), signing in with
// <uid>@example.org; the anonymous role and the
// accounts the app signs up log in with their passwords. The server's watch
// (quorvel.watch_sessions) runs in the database, looking every 50 ms, so
// that a test of a bound made short waits a fraction of a second; the
// anonymous sessions' bound is 2 minutes here, since fixtures keep one.
class TestServer
{
public:
    // nullptr when no test server runs (the suite was started by hand).
    static TestServer *instance();

    // Removes every document, object and account row, as at the start of a test.
    void clear();

    // libpq parameters of the server's owner (who reads and writes
    // everything), of an account (made on first use), of the anonymous role.
    QByteArray ownerLogin() const;
    // The server and this process's database in the form of the app's
    // "Server address" setting (libpq's parameters).
    QString address() const;
    QByteArray accountLogin(const QString &uid);
    // The login role of an account (made on first use).
    QByteArray accountRole(const QString &uid);
    QByteArray anonymousLogin() const;
    // The account of each uid; the anonymous role when signed out.
    std::function<QByteArray(const std::optional<QString> &uid)> accountLogins();

    // Runs a statement as the owner, with bound parameters; throws a
    // std::runtime_error when it fails. Any thread (stores ask for logins
    // on their worker threads).
    void execute(const char *sql, const std::vector<QByteArray> &parameters = {});
    // The first column of the first row a query gives, as the owner.
    QByteArray value(const char *sql, const std::vector<QByteArray> &parameters = {});

    ~TestServer();

private:
    TestServer(QByteArray server, QByteArray database);

    const QByteArray m_server;
    const QByteArray m_database;
    std::mutex m_mutex;
    std::set<QString> m_accounts; // made in this process
    pg_conn *m_owner = nullptr;
    // The owner's session that runs the server's watch of overdue sessions
    // in this database, as run-server.sh keeps one in a team's.
    pg_conn *m_watch = nullptr;
};

} // namespace quorvel::test
