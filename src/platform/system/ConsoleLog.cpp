/*
 * Sends each line to the installed sink, or to stderr when there is none. One mutex guards both
 * the sink and the writing.
 */
#include "ConsoleLog.h"

#include <QMutex>

#include <cstdio>

namespace quorvel {

namespace {

QMutex &sinkMutex()
{
    static QMutex mutex;
    return mutex;
}

ConsoleLog::Sink &currentSink()
{
    static ConsoleLog::Sink sink;
    return sink;
}

} // namespace

void ConsoleLog::write(const QString &line)
{
    QMutexLocker lock(&sinkMutex());
    // The sink runs with the mutex held, so it must not call write() or setSink() itself. In
    // return, no thread is still inside the old sink once setSink() returns.
    if (currentSink()) {
        currentSink()(line);
        return;
    }
    const QByteArray bytes = line.toUtf8();
    std::fprintf(stderr, "%s\n", bytes.constData());
}

ConsoleLog::Sink ConsoleLog::setSink(Sink sink)
{
    QMutexLocker lock(&sinkMutex());
    return std::exchange(currentSink(), std::move(sink));
}

} // namespace quorvel
