#include "ObjectStorage.h"

#include "platform/system/AppError.h"
#include "platform/system/Environment.h"
#include "platform/system/ErrorDomains.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel {

namespace {

AppError storageError(ObjectStorage::ErrorCode code, const QString &description)
{
    return AppError(errorDomain::objectStorage, code, description);
}

AppError notFound(const QString &objectPath)
{
    return storageError(ObjectStorage::ObjectNotFound, QStringLiteral("Object %1 does not exist.").arg(objectPath));
}

// Closes the descriptor when it goes out of scope.
class Descriptor
{
public:
    explicit Descriptor(int descriptor)
        : m_descriptor(descriptor)
    {
    }
    ~Descriptor()
    {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    Descriptor &operator=(Descriptor &&other) noexcept
    {
        std::swap(m_descriptor, other.m_descriptor);
        return *this;
    }

    int get() const { return m_descriptor; }
    bool isValid() const { return m_descriptor >= 0; }

private:
    int m_descriptor;
};

bool isSymbolicLink(int folder, const QString &name)
{
    struct stat status;
    return ::fstatat(folder, QFile::encodeName(name).constData(), &status, AT_SYMLINK_NOFOLLOW) == 0
        && S_ISLNK(status.st_mode);
}

} // namespace

ObjectStorage::ObjectStorage()
    : ObjectStorage(QDir(Environment::current().paths().dataFolder()).filePath(QStringLiteral("storage")))
{
}

ObjectStorage::ObjectStorage(QString rootFolder)
    : m_rootFolder(std::move(rootFolder))
{
}

QStringList ObjectStorage::validatedSegments(const QString &objectPath)
{
    const QStringList segments = objectPath.split(QLatin1Char('/'));
    const bool valid = !objectPath.isEmpty() && !objectPath.contains(QChar(0))
        && std::none_of(segments.begin(), segments.end(), [](const QString &segment) {
               return segment.isEmpty() || segment == QLatin1String(".") || segment == QLatin1String("..");
           });
    if (!valid)
        throw storageError(InvalidPath, QStringLiteral("The object path \"%1\" is not valid.").arg(objectPath));
    return segments;
}

QCoro::Task<> ObjectStorage::deleteObject(QString objectPath)
{
    // One unlink waits on nothing worth a thread; the task keeps the shape
    // of a remote delete for callers.
    removeObjectFile(objectPath, validatedSegments(objectPath));
    co_return;
}

void ObjectStorage::removeObjectFile(const QString &objectPath, const QStringList &segments) const
{
    // Walk down one folder at a time with O_NOFOLLOW, so that no symbolic
    // link (and no link swapped in while we walk) can lead outside the root.
    Descriptor folder(::open(QFile::encodeName(m_rootFolder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.isValid())
        throw notFound(objectPath);
    for (qsizetype i = 0; i + 1 < segments.size(); ++i) {
        Descriptor next(::openat(folder.get(), QFile::encodeName(segments[i]).constData(),
                                 O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next.isValid()) {
            if (isSymbolicLink(folder.get(), segments[i]))
                throw storageError(InvalidPath,
                                   QStringLiteral("The object path \"%1\" leads through a link.").arg(objectPath));
            throw notFound(objectPath);
        }
        folder = std::move(next);
    }
    const QByteArray name = QFile::encodeName(segments.last());
    if (isSymbolicLink(folder.get(), segments.last()))
        throw storageError(InvalidPath, QStringLiteral("The object path \"%1\" is a link.").arg(objectPath));
    struct stat status;
    if (::fstatat(folder.get(), name.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(status.st_mode))
        throw notFound(objectPath);
    if (::unlinkat(folder.get(), name.constData(), 0) != 0)
        throw storageError(UnknownError, QStringLiteral("Object %1 could not be deleted.").arg(objectPath));
}

} // namespace quorvel
