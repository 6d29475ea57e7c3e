// A second process for the store's tests: writes or reads one text field of
// one document in the given database file.
//
//   store_test_helper <database> set <document path> <field> <text>
//   store_test_helper <database> get <document path> <field>   (prints the text)
//
// <database> "server:<libpq parameters>" works on the test server's documents
// instead (as whoever those parameters log in as);
// or, as any other program might (the sqlite3 tool, a backup), opens the file
// with plain SQLite, reads it and closes it again:
//
//   store_test_helper <database> peek <table>   (prints its number of rows)

#include "platform/store/DocumentStore.h"

#include <QCoreApplication>

#include <sqlite3.h>

#include <cstdio>
#include <memory>

using namespace quorvel;
using namespace quorvel::store;

namespace {

QCoro::Task<> run(DocumentStore &store, QStringList arguments, int &status)
{
    try {
        const QString &command = arguments[2];
        if (command == QLatin1String("set") && arguments.size() == 6) {
            // Built before the co_await: GCC 12 rejects braced lists inside one.
            Map fields{{arguments[4], arguments[5]}};
            co_await store.setDocument(arguments[3], std::move(fields), SetMode::Merge);
        } else if (command == QLatin1String("get") && arguments.size() == 5) {
            const DocumentSnapshot snapshot = co_await store.getDocument(arguments[3]);
            const Value *value = snapshot.get(arguments[4]);
            std::printf("%s\n", value && value->type() == Value::Type::String ? qPrintable(value->toString()) : "");
        } else {
            std::fprintf(stderr, "unknown command\n");
            status = 2;
        }
    } catch (const AppError &error) {
        std::fprintf(stderr, "%s\n", error.what());
        status = 1;
    }
    QCoreApplication::quit();
}

int peek(const char *databasePath, const QString &table)
{
    const QByteArray sql = QStringLiteral("SELECT count(*) FROM \"%1\"").arg(table).toUtf8();
    sqlite3 *database = nullptr;
    sqlite3_stmt *count = nullptr;
    int status = 1;
    if (sqlite3_open_v2(databasePath, &database, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK
        && sqlite3_prepare_v2(database, sql.constData(), -1, &count, nullptr) == SQLITE_OK
        && sqlite3_step(count) == SQLITE_ROW) {
        std::printf("%d\n", sqlite3_column_int(count, 0));
        status = 0;
    } else {
        std::fprintf(stderr, "%s\n", sqlite3_errmsg(database));
    }
    sqlite3_finalize(count);
    sqlite3_close(database);
    return status;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (app.arguments().size() < 3)
        return 2;
    if (app.arguments().at(2) == QLatin1String("peek") && app.arguments().size() == 4)
        return peek(argv[1], app.arguments().at(3));
    const QString location = app.arguments().at(1);
    const QLatin1String server("server:");
    const QByteArray login = location.startsWith(server) ? location.mid(server.size()).toUtf8() : QByteArray();
    const std::unique_ptr<DocumentStore> store = login.isEmpty()
        ? std::make_unique<DocumentStore>(location)
        : std::make_unique<DocumentStore>(
            location, DocumentStore::serverBackend([login](const std::optional<QString> &) { return login; }));
    int status = 0;
    QCoro::Task<> work;
    QMetaObject::invokeMethod(
        &app, [&] { work = run(*store, app.arguments(), status); }, Qt::QueuedConnection);
    app.exec();
    return status;
}
