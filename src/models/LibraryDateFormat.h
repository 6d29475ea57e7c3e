#pragma once

#include <QDateTime>
#include <QString>

namespace quorvel {

// The date of a library item as rows and fallback titles show it: the
// abbreviated date (short month name, day and year) and the short time of
// day, in the default locale and the local time zone, e.g.
// "Dec 16, 2026 at 11:01 AM" in American English.
QString formatLibraryDate(const QDateTime &date);
// The same with the month's full name, e.g. "December 16, 2026 at 11:01 AM":
// the date of an exported recording.
QString formatLongDateTime(const QDateTime &date);

} // namespace quorvel
