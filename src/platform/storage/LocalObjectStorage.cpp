/*
 * Runs the blocking file work of a folder-based object storage on worker threads. Each operation
 * checks the object path first, then hands a worker its own copies of the root, the path and the
 * segments, and awaits the result. The worker functions all begin with openObjectFolder, which
 * returns an open descriptor of the folder holding the object. From there they use only that
 * descriptor and the last segment, so the folders are not looked up by path a second time.
 */
#include "LocalObjectStorage.h"

#include "platform/system/AppError.h"
#include "platform/system/Environment.h"
#include "platform/system/OffThread.h"

#include <QDir>
#include <QFile>
#include <QUuid>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace quorvel {

namespace {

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
        // A moved-from Descriptor holds -1, so each descriptor is closed once, by its last owner.
        if (m_descriptor >= 0)
            ::close(m_descriptor);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    Descriptor(Descriptor &&other) noexcept
        : m_descriptor(std::exchange(other.m_descriptor, -1))
    {
    }
    // Swapping leaves the old descriptor with `other`, which closes it when destroyed. In
    // openObjectFolder that closes the parent folder at the end of each pass, once its child is
    // open.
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

// Also false when the name does not exist or cannot be examined, so a missing object passes this
// test and the caller's next step deals with it.
bool isSymbolicLink(int folder, const QString &name)
{
    struct stat status;
    return ::fstatat(folder, QFile::encodeName(name).constData(), &status, AT_SYMLINK_NOFOLLOW) == 0
        && S_ISLNK(status.st_mode);
}

AppError notStored(const QString &objectPath)
{
    return ObjectStorage::error(ObjectStorage::UnknownError,
                                QStringLiteral("Object %1 could not be stored.").arg(objectPath));
}

enum class MissingFolders { Fail, Make };

// The folder that holds the object, walked down from the root one folder at
// a time with O_NOFOLLOW, so that no symbolic link (and no link swapped in
// while we walk) can lead outside the root. The object's own name must not
// be a link either.
Descriptor openObjectFolder(const QString &root, const QString &objectPath, const QStringList &segments,
                            MissingFolders missing)
{
    // mkpath also succeeds when the root is already there. Only the folders below the root are
    // opened with O_NOFOLLOW; the root itself may be reached through a link.
    if (missing == MissingFolders::Make && !QDir().mkpath(root))
        throw notStored(objectPath);
    Descriptor folder(::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.isValid())
        throw ObjectStorage::notFound(objectPath);
    // Stops before the last segment, which names the object: for "a/b/c" it opens "a", then "b"
    // inside it, and leaves "c" to the caller. With a single segment the root is the object's
    // folder.
    for (qsizetype i = 0; i + 1 < segments.size(); ++i) {
        const QByteArray name = QFile::encodeName(segments[i]);
        // The result is not examined, because a failure other than an existing folder shows when
        // the openat below fails.
        if (missing == MissingFolders::Make)
            ::mkdirat(folder.get(), name.constData(), 0700); // an existing one is used below
        Descriptor next(::openat(folder.get(), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next.isValid()) {
            // openat has already refused the link; this only picks the error, so that a link is
            // told apart from a folder that is absent or cannot be opened.
            if (isSymbolicLink(folder.get(), segments[i]))
                throw ObjectStorage::error(
                    ObjectStorage::InvalidPath,
                    QStringLiteral("The object path \"%1\" leads through a link.").arg(objectPath));
            throw missing == MissingFolders::Make ? notStored(objectPath) : ObjectStorage::notFound(objectPath);
        }
        folder = std::move(next);
    }
    // last() needs a non-empty list, which validatedSegments guarantees.
    if (isSymbolicLink(folder.get(), segments.last()))
        throw ObjectStorage::error(ObjectStorage::InvalidPath,
                                   QStringLiteral("The object path \"%1\" is a link.").arg(objectPath));
    return folder;
}

// write may take fewer bytes than offered: if 4 of 10 are taken, the next call starts at offset 4
// with 6 left. An interrupted call is repeated, and a step of 0 counts as failure so the loop
// cannot spin. Empty data succeeds at once and leaves an empty file.
bool writeAll(int descriptor, const QByteArray &data)
{
    qsizetype written = 0;
    while (written < data.size()) {
        const ssize_t step = ::write(descriptor, data.constData() + written, size_t(data.size() - written));
        if (step < 0 && errno == EINTR)
            continue;
        if (step <= 0)
            return false;
        written += step;
    }
    return true;
}

void writeObjectFile(const QString &root, const QString &objectPath, const QStringList &segments,
                     const QByteArray &data)
{
    const Descriptor folder = openObjectFolder(root, objectPath, segments, MissingFolders::Make);
    // The temporary file lies in the object's own folder because a rename cannot cross file
    // systems. The fresh UUID keeps simultaneous uploads of one object apart, and O_EXCL refuses a
    // name already in use.
    const QByteArray partName = ".upload-" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
    bool written = false;
    {
        const Descriptor part(
            ::openat(folder.get(), partName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        written = part.isValid() && writeAll(part.get(), data);
    }
    // The inner scope has closed the part file by now. The rename also fails when the object's
    // name belongs to a folder. Either failure removes the part file; if it was never created, the
    // unlink merely fails and is ignored.
    if (!written
        || ::renameat(folder.get(), partName.constData(), folder.get(), QFile::encodeName(segments.last()).constData())
            != 0) {
        ::unlinkat(folder.get(), partName.constData(), 0);
        throw notStored(objectPath);
    }
}

QByteArray readObjectFile(const QString &root, const QString &objectPath, const QStringList &segments)
{
    const Descriptor folder = openObjectFolder(root, objectPath, segments, MissingFolders::Fail);
    const Descriptor file(
        ::openat(folder.get(), QFile::encodeName(segments.last()).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    // Examines the opened file rather than its name, so the check holds for the very file that is
    // read. A folder can be opened read-only too, and S_ISREG turns it into ObjectNotFound.
    struct stat status;
    if (!file.isValid() || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode))
        throw ObjectStorage::notFound(objectPath);
    // `file` keeps ownership of the descriptor; without DontCloseHandle both objects would close
    // it.
    QFile reader;
    if (!reader.open(file.get(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
        throw ObjectStorage::notFound(objectPath);
    QByteArray data = reader.readAll();
    // readAll returns the bytes it got even when reading fails, so only error() tells a cut-off
    // object from a complete one.
    if (reader.error() != QFileDevice::NoError)
        throw ObjectStorage::error(ObjectStorage::UnknownError,
                                   QStringLiteral("Object %1 could not be read.").arg(objectPath));
    return data;
}

// Removes just the file; parent folders stay even when they become empty. A folder at the object's
// name is reported as ObjectNotFound.
void removeObjectFile(const QString &root, const QString &objectPath, const QStringList &segments)
{
    const Descriptor folder = openObjectFolder(root, objectPath, segments, MissingFolders::Fail);
    const QByteArray name = QFile::encodeName(segments.last());
    struct stat status;
    if (::fstatat(folder.get(), name.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(status.st_mode))
        throw ObjectStorage::notFound(objectPath);
    if (::unlinkat(folder.get(), name.constData(), 0) != 0)
        throw ObjectStorage::error(ObjectStorage::UnknownError,
                                   QStringLiteral("Object %1 could not be deleted.").arg(objectPath));
}

} // namespace

// The folder is worked out once, here, so a later change of the current Environment does not move
// an existing storage.
LocalObjectStorage::LocalObjectStorage()
    : LocalObjectStorage(QDir(Environment::current().paths().dataFolder()).filePath(QStringLiteral("storage")))
{
}

LocalObjectStorage::LocalObjectStorage(QString rootFolder)
    : m_rootFolder(std::move(rootFolder))
{
}

QUrl LocalObjectStorage::baseAddress() const
{
    return QUrl::fromLocalFile(m_rootFolder);
}

QCoro::Task<> LocalObjectStorage::putObject(QString objectPath, QByteArray data)
{
    const QStringList segments = validatedSegments(objectPath);
    // The lambda copies the root instead of capturing `this`, so the worker does not depend on the
    // storage object. The data is moved, which spares a copy of the bytes.
    auto writing = runOffThread([root = m_rootFolder, objectPath, segments, data = std::move(data)] {
        writeObjectFile(root, objectPath, segments, data);
    });
    co_await std::move(writing);
}

QCoro::Task<QByteArray> LocalObjectStorage::getObject(QString objectPath)
{
    const QStringList segments = validatedSegments(objectPath);
    auto reading = runOffThread(
        [root = m_rootFolder, objectPath, segments] { return readObjectFile(root, objectPath, segments); });
    QByteArray data = co_await std::move(reading);
    co_return data;
}

QCoro::Task<> LocalObjectStorage::deleteObject(QString objectPath)
{
    const QStringList segments = validatedSegments(objectPath);
    auto removing =
        runOffThread([root = m_rootFolder, objectPath, segments] { removeObjectFile(root, objectPath, segments); });
    co_await std::move(removing);
}

} // namespace quorvel
