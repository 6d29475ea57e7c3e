/*
 * Puts its own fdatasync, fsync and rename in front of the C library's and notes each call before
 * passing it on. A DiskCalls object names the folder to watch, and calls that touch no path in it
 * are passed on unrecorded. The log is one object for the whole process behind a mutex, since
 * these functions can be called from any thread.
 */
#include "DiskCalls.h"

#include <QDir>
#include <QFile>
#include <QMutex>

#include <cstdio>
#include <dlfcn.h>
#include <unistd.h>

namespace quorvel::test {

namespace {

struct CallLog
{
    QMutex mutex;
    // The folder as given and as the descriptors name it (a temporary folder
    // may sit behind a link); empty while nobody records.
    QStringList folders;
    QStringList calls;
};

CallLog &callLog()
{
    static CallLog instance;
    return instance;
}

QString relative(const QStringList &folders, const QString &path)
{
    for (const QString &folder : folders) {
        if (path == folder)
            return QStringLiteral(".");
        // The slash keeps a neighbour out: with the folder /tmp/a, /tmp/a/x gives "x" but
        // /tmp/ab/x gives nothing.
        if (path.startsWith(folder + QLatin1Char('/')))
            return path.mid(folder.size() + 1);
    }
    return {};
}

QString pathOfDescriptor(int fd)
{
    char target[4096];
    const ssize_t length =
        ::readlink(QByteArray("/proc/self/fd/" + QByteArray::number(fd)).constData(), target, sizeof target);
    // readlink writes no closing zero byte, so the text is cut by the length it returns.
    return length > 0 ? QFile::decodeName(QByteArray(target, int(length))) : QString();
}

void note(const QString &call, const QString &path, const QString &other = {})
{
    CallLog &state = callLog();
    QMutexLocker lock(&state.mutex);
    if (state.folders.isEmpty())
        return;
    const QString first = relative(state.folders, QDir::cleanPath(path));
    const QString second = other.isEmpty() ? QString() : relative(state.folders, QDir::cleanPath(other));
    if (first.isEmpty() && second.isEmpty())
        return;
    state.calls.append(second.isEmpty() ? call + QLatin1Char(' ') + first
                                        : call + QLatin1Char(' ') + first + QLatin1Char(' ') + second);
}

template<typename Function>
Function next(const char *name)
{
    // RTLD_NEXT looks behind this program's own definition; calling the function by its plain name
    // would end up here again.
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

} // namespace

DiskCalls::DiskCalls(QString folder)
{
    CallLog &state = callLog();
    QMutexLocker lock(&state.mutex);
    // The folder has to exist already, since canonicalPath gives an empty string for one that does
    // not.
    state.folders = {QDir::cleanPath(QDir(folder).absolutePath()), QDir(folder).canonicalPath()};
    state.calls.clear();
}

DiskCalls::~DiskCalls()
{
    CallLog &state = callLog();
    QMutexLocker lock(&state.mutex);
    // An empty folder list switches the recording off. The calls stay until the next recording
    // clears them.
    state.folders.clear();
}

QStringList DiskCalls::calls() const
{
    CallLog &state = callLog();
    QMutexLocker lock(&state.mutex);
    return state.calls;
}

} // namespace quorvel::test

using quorvel::test::note;

extern "C" int fdatasync(int fd)
{
    static const auto real = quorvel::test::next<int (*)(int)>("fdatasync");
    // Noted before the real call, so a call that fails is recorded too.
    note(QStringLiteral("fdatasync"), quorvel::test::pathOfDescriptor(fd));
    return real(fd);
}

extern "C" int fsync(int fd)
{
    static const auto real = quorvel::test::next<int (*)(int)>("fsync");
    note(QStringLiteral("fsync"), quorvel::test::pathOfDescriptor(fd));
    return real(fd);
}

extern "C" int rename(const char *from, const char *to) noexcept
{
    static const auto real = quorvel::test::next<int (*)(const char *, const char *)>("rename");
    note(QStringLiteral("rename"), QDir(QFile::decodeName(from)).absolutePath(),
         QDir(QFile::decodeName(to)).absolutePath());
    return real(from, to);
}
