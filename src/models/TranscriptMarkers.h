#pragma once

#include <QString>
#include <QStringList>

namespace quorvel {

// True when `text` holds at least one of `markers` and nothing but
// occurrences of them and space characters (other white space counts as
// content). Markers are removed in list order; empty markers are ignored.
bool transcriptIsOnlyMarkers(const QString &text, const QStringList &markers);

} // namespace quorvel
