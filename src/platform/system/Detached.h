#pragma once

#include <QString>

#include <qcorotask.h>

namespace quorvel {

// Starts `task` with nobody awaiting it. A task nobody awaits would drop an
// exception escaping it without a trace; here it is logged as
// "<what> failed: <reason>". Every fire-and-forget start goes through this.
void detached(QCoro::Task<> task, const QString &what);

} // namespace quorvel
