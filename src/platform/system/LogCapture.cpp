/*
 * Swaps in a sink that stores lines under its own mutex, and puts the earlier sink back on
 * destruction. Nested captures must therefore end in reverse order of creation.
 */
#include "LogCapture.h"

namespace quorvel {

LogCapture::LogCapture()
{
    m_previous = ConsoleLog::setSink([this](const QString &line) {
        QMutexLocker lock(&m_mutex);
        m_lines.append(line);
    });
}

LogCapture::~LogCapture()
{
    // Restoring comes before the members are destroyed, and setSink() waits for a write in
    // progress, so no line reaches a dead capture.
    ConsoleLog::setSink(std::move(m_previous));
}

QStringList LogCapture::lines() const
{
    QMutexLocker lock(&m_mutex);
    return m_lines;
}

bool LogCapture::contains(const QString &text) const
{
    QMutexLocker lock(&m_mutex);
    for (const QString &line : m_lines) {
        if (line.contains(text))
            return true;
    }
    return false;
}

void LogCapture::clear()
{
    QMutexLocker lock(&m_mutex);
    m_lines.clear();
}

} // namespace quorvel
