/*
 * Reads the process's memory figures from Linux's /proc/self/status, restarts the peak through
 * clear_refs and has glibc give freed pages back. A file that cannot be opened raises no error: a
 * figure reads as 0 and a reset does nothing.
 */
#include "SpeechMemory.h"

#include <QByteArray>
#include <QFile>

#include <malloc.h>

namespace quorvel {

namespace {

// A "VmRSS:    123456 kB" line of /proc/self/status, in bytes.
qint64 statusBytes(const QByteArray &field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // The colon keeps a field from matching a longer name; "123456 kB" gives 126418944 bytes.
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return 0;
}

} // namespace

void SpeechMemory::releaseFreed()
{
    malloc_trim(0);
}

qint64 SpeechMemory::residentBytes()
{
    return statusBytes("VmRSS");
}

qint64 SpeechMemory::peakResidentBytes()
{
    return statusBytes("VmHWM");
}

void SpeechMemory::resetPeak()
{
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    if (clearRefs.open(QIODevice::WriteOnly))
        clearRefs.write("5");
}

} // namespace quorvel
