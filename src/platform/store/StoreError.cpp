/*
 * Builds the store's AppErrors and recognises them again by domain and code. A locked file has no
 * code of its own: it is an Unavailable error marked by a description prefix, which the code that
 * builds it and the code that tests for it share.
 */
#include "StoreError.h"

#include "platform/system/ErrorDomains.h"

namespace quorvel::store {

QString StoreError::domain()
{
    return errorDomain::documentStore;
}

AppError StoreError::invalidArgument(const QString &description)
{
    return AppError(domain(), InvalidArgument, description);
}

AppError StoreError::notFound(const QString &description)
{
    return AppError(domain(), NotFound, description);
}

AppError StoreError::alreadyExists(const QString &description)
{
    return AppError(domain(), AlreadyExists, description);
}

AppError StoreError::deadlineExceeded(const QString &description)
{
    return AppError(domain(), DeadlineExceeded, description);
}

AppError StoreError::permissionDenied()
{
    return AppError(domain(), PermissionDenied, QStringLiteral("Missing or insufficient permissions."));
}

AppError StoreError::internal(const QString &description)
{
    return AppError(domain(), Internal, description);
}

AppError StoreError::unavailable(const QString &description)
{
    return AppError(domain(), Unavailable, description);
}

namespace {
// Other unavailable errors, such as a database that cannot be opened, lack this prefix and so do
// not count as a file in use.
const QString fileInUsePrefix = QStringLiteral("The document store is busy: ");
}

AppError StoreError::fileInUse(const QString &reason)
{
    return unavailable(fileInUsePrefix + reason);
}

bool StoreError::isFileInUse(const AppError &error)
{
    return is(error, Unavailable) && error.description().startsWith(fileInUsePrefix);
}

AppError StoreError::dataLoss(const QString &description)
{
    return AppError(domain(), DataLoss, description);
}

AppError StoreError::unauthenticated(const QString &description)
{
    return AppError(domain(), Unauthenticated, description);
}

bool StoreError::is(const AppError &error, Code code)
{
    // The code alone is not enough, since another domain may use the same number for something
    // else.
    return error.domain() == domain() && error.code() == code;
}

bool StoreError::isPassing(const AppError &error)
{
    // A file in use passes too, being Unavailable; Internal, DataLoss and PermissionDenied do not.
    return is(error, Unavailable) || is(error, DeadlineExceeded) || is(error, Unauthenticated);
}

} // namespace quorvel::store
