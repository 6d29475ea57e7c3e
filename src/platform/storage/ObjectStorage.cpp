/*
 * Checks object paths and builds the errors that the storages throw.
 */
#include "ObjectStorage.h"

#include "platform/system/AppError.h"
#include "platform/system/ErrorDomains.h"

#include <algorithm>

namespace quorvel {

QStringList ObjectStorage::validatedSegments(const QString &objectPath)
{
    // split keeps empty parts, so "a//b" gives "a", "" and "b" and is refused, as is a leading or
    // trailing slash. A null character is refused because it would end the name early where it is
    // passed on as a C string.
    const QStringList segments = objectPath.split(QLatin1Char('/'));
    const bool valid = !objectPath.isEmpty() && !objectPath.contains(QChar(0))
        && std::none_of(segments.begin(), segments.end(), [](const QString &segment) {
               return segment.isEmpty() || segment == QLatin1String(".") || segment == QLatin1String("..");
           });
    if (!valid)
        throw error(InvalidPath, QStringLiteral("The object path \"%1\" is not valid.").arg(objectPath));
    return segments;
}

AppError ObjectStorage::error(ErrorCode code, const QString &description)
{
    return AppError(errorDomain::objectStorage, code, description);
}

AppError ObjectStorage::notFound(const QString &objectPath)
{
    return error(ObjectNotFound, QStringLiteral("Object %1 does not exist.").arg(objectPath));
}

} // namespace quorvel
