#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace quorvel {

// Writes a file whole or not at all: the bytes go to a new file beside the
// target, every write and the flush to disk are checked, and only then is
// the new file renamed over the target. A failure (a full disk, a missing
// folder, a file system gone read-only) throws AppError (domain
// "FileSystem", the system's error number as code) naming the file and the
// reason; the target is then byte for byte what it was and the new file is
// gone. QSaveFile is not used: with a buffered write failing for want of
// space, its commit() still renames the short file over the target and
// reports success.
//
// One writer serves one target; writing is done from one thread at a time.
class WholeFileWriter
{
public:
    enum class Access {
        // 0600 from the first byte, whatever the umask or the old file's mode:
        // secrets and private data.
        ownerOnly,
        // The replaced file's permission bits, or a new file's usual mode
        // (0666 narrowed by the umask): files the user saves where they choose.
        likeTarget,
    };

    // Opens the new file beside `path`. For `likeTarget` a symbolic link is
    // followed to the file it names, which is then the one replaced; an
    // owner-only file replaces the link itself, never writing through it.
    WholeFileWriter(const QString &path, Access access);
    // Removes the new file unless it was committed.
    ~WholeFileWriter();
    WholeFileWriter(const WholeFileWriter &) = delete;
    WholeFileWriter &operator=(const WholeFileWriter &) = delete;

    void write(QByteArrayView bytes);
    // Flushes the new file to disk and renames it over the target.
    void commit();

    // The whole file in one call.
    static void writeFile(const QString &path, QByteArrayView bytes, Access access);

    const QString &path() const { return m_path; }

private:
    [[noreturn]] void fail(int error);
    void discard();

    QString m_path;
    QByteArray m_target;
    QByteArray m_temporary;
    int m_descriptor = -1;
};

} // namespace quorvel
