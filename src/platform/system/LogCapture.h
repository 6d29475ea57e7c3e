#pragma once

#include "ConsoleLog.h"

#include <QMutex>
#include <QStringList>

namespace quorvel {

// Collects every console line written while it lives (from any thread),
// instead of printing them. Used by tests to check what is, and what is never,
// logged.
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    QStringList lines() const;
    bool contains(const QString &text) const;
    void clear();

private:
    mutable QMutex m_mutex;
    QStringList m_lines;
    ConsoleLog::Sink m_previous;
};

} // namespace quorvel
