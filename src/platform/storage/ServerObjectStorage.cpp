/*
 * Turns each storage operation into one SQL statement whose values travel as text parameters. The
 * public methods check the path and pass the statement to run, which has firstValueOf execute it
 * on a worker with a pooled connection. Store errors surface at the co_await and are translated by
 * objectError, so callers see the storage's own codes.
 */
#include "ServerObjectStorage.h"

#include "platform/store/StoreError.h"
#include "platform/store/internal/PgConnectionPool.h"
#include "platform/system/OffThread.h"

namespace quorvel {

namespace {

// The store's errors, as the storage's.
AppError objectError(const AppError &error, const QString &objectPath)
{
    using store::StoreError;
    // Errors of another domain pass through unchanged, since their codes would mean something else
    // in this switch.
    if (error.domain() != StoreError::domain())
        return error;
    switch (error.code()) {
    case StoreError::NotFound:
        return ObjectStorage::notFound(objectPath);
    case StoreError::PermissionDenied:
        return ObjectStorage::error(ObjectStorage::Unauthorized,
                                    QStringLiteral("No permission for object %1.").arg(objectPath));
    case StoreError::InvalidArgument:
        return ObjectStorage::error(ObjectStorage::InvalidPath,
                                    QStringLiteral("The object path \"%1\" is not valid.").arg(objectPath));
    case StoreError::Unauthenticated:
        // From here on the store's description is kept, because the cause lies with the login or
        // the server rather than with the path.
        return ObjectStorage::error(ObjectStorage::Unauthenticated, error.description());
    case StoreError::Unavailable:
        return ObjectStorage::error(ObjectStorage::Unavailable, error.description());
    default:
        return ObjectStorage::error(ObjectStorage::UnknownError, error.description());
    }
}

// The connection goes back to the pool after success and after an AppError alike. With another
// exception, the unique_ptr destroys it instead.
QByteArray firstValueOf(const QByteArray &conninfo, const char *sql, const std::vector<QByteArray> &parameters)
{
    std::unique_ptr<store::PgConnection> connection = store::PgConnectionPool::take(conninfo);
    // Optional so that the result can be created inside the try block and still be read after it.
    std::optional<store::PgResult> result;
    try {
        result.emplace(connection->execute(sql, parameters));
    } catch (const AppError &) {
        store::PgConnectionPool::giveBack(conninfo, std::move(connection));
        throw;
    }
    store::PgConnectionPool::giveBack(conninfo, std::move(connection));
    return result->rowCount() > 0 ? result->bytes(0, 0) : QByteArray();
}

// bytea in PostgreSQL's hex input form, as a text parameter carries it.
QByteArray hexBytea(const QByteArray &data)
{
    // The bytes "AB" become the text \x4142. Empty data becomes \x alone, which is still a valid
    // empty bytea.
    return "\\x" + data.toHex();
}

} // namespace

ServerObjectStorage::ServerObjectStorage(store::DocumentStore::ServerLogin login, SignedInUid signedInUid)
    : m_login(std::move(login))
    , m_signedInUid(std::move(signedInUid))
{
}

QUrl ServerObjectStorage::baseAddress() const
{
    return QUrl(QStringLiteral("quorvel-server:"));
}

QCoro::Task<> ServerObjectStorage::putObject(QString objectPath, QByteArray data)
{
    // Called only for its exception; the server receives the path as one string.
    validatedSegments(objectPath);
    try {
        auto putting = run("SELECT quorvel.put_object($1, $2)", {objectPath.toUtf8(), hexBytea(data)});
        co_await std::move(putting);
    } catch (const AppError &error) {
        throw objectError(error, objectPath);
    }
}

QCoro::Task<QByteArray> ServerObjectStorage::getObject(QString objectPath)
{
    validatedSegments(objectPath);
    QByteArray value;
    try {
        // As plain hex, whatever the server's bytea_output.
        auto getting = run("SELECT encode(quorvel.get_object($1), 'hex')", {objectPath.toUtf8()});
        // The await must stay inside the try block, since a failure of the worker is rethrown
        // here.
        value = co_await std::move(getting);
    } catch (const AppError &error) {
        throw objectError(error, objectPath);
    }
    // An empty value becomes an empty object, so a missing object is reported only if the
    // statement fails with the store's NotFound.
    co_return QByteArray::fromHex(value);
}

QCoro::Task<> ServerObjectStorage::deleteObject(QString objectPath)
{
    validatedSegments(objectPath);
    try {
        auto deleting = run("SELECT quorvel.delete_object($1)", {objectPath.toUtf8()});
        co_await std::move(deleting);
    } catch (const AppError &error) {
        throw objectError(error, objectPath);
    }
}

QCoro::Task<QByteArray> ServerObjectStorage::run(const char *sql, std::vector<QByteArray> parameters) const
{
    // The uid is asked while the capture list is evaluated, before the worker starts. `sql` is
    // captured as a bare pointer, so it must outlive the work; the callers pass string literals.
    auto running = runOffThread([login = m_login, uid = m_signedInUid(), sql, parameters = std::move(parameters)] {
        return firstValueOf(login(uid), sql, parameters);
    });
    QByteArray value = co_await std::move(running);
    co_return value;
}

} // namespace quorvel
