/*
 * Finds transcripts without real content by deleting the markers and spaces from a copy and
 * looking at what is left.
 */
#include "TranscriptMarkers.h"

#include <algorithm>

namespace quorvel {

bool transcriptIsOnlyMarkers(const QString &text, const QStringList &markers)
{
    const bool holdsMarker = std::any_of(markers.begin(), markers.end(), [&](const QString &marker) {
        return !marker.isEmpty() && text.contains(marker);
    });
    // Without this an empty or all-space text would count as markers.
    if (!holdsMarker)
        return false;
    QString rest = text;
    for (const QString &marker : markers) {
        if (!marker.isEmpty())
            rest.remove(marker);
    }
    rest.remove(QLatin1Char(' '));
    return rest.isEmpty();
}

} // namespace quorvel
