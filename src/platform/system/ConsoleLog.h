#pragma once

#include <QString>

#include <functional>

namespace quorvel {

// Plain console logging: one line per event on stderr. Tests can divert the
// lines (see LogCapture). Never pass secrets or private message text here.
class ConsoleLog
{
public:
    using Sink = std::function<void(const QString &line)>;

    static void write(const QString &line);

    // Replaces the stderr sink; an empty sink restores stderr. Returns the
    // previous sink so that captures can nest.
    static Sink setSink(Sink sink);
};

} // namespace quorvel
