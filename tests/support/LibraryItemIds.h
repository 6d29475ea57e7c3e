#pragma once

#include "models/RecordingSource.h"

#include <QList>
#include <QStringList>

namespace quorvel::test {

// The ids of library items, in their order: what a test compares a list with.
inline QStringList idsOf(const QList<RecordingSource> &items)
{
    QStringList ids;
    for (const RecordingSource &item : items)
        ids.append(item.id());
    return ids;
}

} // namespace quorvel::test
