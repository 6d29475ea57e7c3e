#pragma once

#include "models/Recording.h"
#include "models/RecordingSource.h"
#include "models/RemoteRecording.h"

#include <QList>
#include <QSet>
#include <QString>

namespace quorvel {

// The library list built from the local recordings and the recordings known
// from chat rooms: one item per recording id, the item whose audio file is in
// the recordings folder preferred, newest first.
class LibraryMerge
{
public:
    // `presentFileNames`: the names in the recordings folder.
    static QList<RecordingSource> merge(const QList<Recording> &local, const QList<RemoteRecording> &remote,
                                        const QSet<QString> &presentFileNames);

    // A local recording that took the group, term and chat of its chat room.
    static Recording paired(const Recording &local, const RemoteRecording &room);
    // A recording known from its chat room whose audio file is on this machine.
    static Recording asLocal(const RemoteRecording &room);
};

} // namespace quorvel
