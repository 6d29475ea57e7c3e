// A second process for the store's tests: writes or reads one text field of
// one document in the given database file.
//
//   store_test_helper <database> set <document path> <field> <text>
//   store_test_helper <database> get <document path> <field>   (prints the text)

#include "platform/store/DocumentStore.h"

#include <QCoreApplication>

#include <cstdio>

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

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (app.arguments().size() < 3)
        return 2;
    DocumentStore store(app.arguments().at(1));
    int status = 0;
    QCoro::Task<> work;
    QMetaObject::invokeMethod(&app, [&] { work = run(store, app.arguments(), status); }, Qt::QueuedConnection);
    app.exec();
    return status;
}
